/*
 * Shows one camera's encoder and on-screen title settings for one stream at a time, beside a live
 * preview, and sends the changed choices to the server. The stored rows come from the server's
 * database, while the choices offered depend on the camera's model, which a worker asks for; until
 * OnModelAnswer has run, the stream and encoder lists stay disabled. For the main stream the lists
 * form a chain: the codec decides the sizes, and the size decides the rates. When the server
 * reports an encoder change done, the preview is restarted. Finish undoes the registration and the
 * preview once, whichever way the dialog ends.
 */
#include "CCameraSetting.h"

#include <stdlib.h>
#include <string.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include "CMainFrame.h"
#include "CVideoTile.h"
#include "CameraDialogs.h"
#include "CameraManagers.h"
#include "CameraStreamRows.h"
#include "ClientDebugPrint.h"
#include "ClientProtocol.h"
#include "MotionGridPreview.h"
#include "StreamUrls.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

const wchar_t kSection[] = L"VIDEOSETTINGDLG";

QComboBox *MakeList(QWidget *parent, unsigned id)
{
    QComboBox *list = new QComboBox(parent);
    SetCtrlId(list, id);
    return list;
}

// A selected index out of range, such as -1, leaves the first item current, because Qt selects it
// when an empty list gets its first entry. The handlers are connected to activated, which only a
// user's choice emits, so refilling a list does not call them.
void Fill(QComboBox *list, const std::vector<std::string> &items, int selected)
{
    list->clear();
    for (const std::string &item : items)
        list->addItem(QString::fromStdString(item));
    if (selected >= 0 && selected < list->count())
        list->setCurrentIndex(selected);
}

std::vector<std::string> Items(const QComboBox *list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); i++)
        out.push_back(list->itemText(i).toStdString());
    return out;
}

std::string Shown(const QComboBox *list)
{
    return list->currentText().toStdString();
}

// A text that is not in the list leaves the selection as it is.
void SelectText(QComboBox *list, const char *text)
{
    const int at = list->findText(QString::fromUtf8(text));
    if (at >= 0)
        list->setCurrentIndex(at);
}

void FillPositions(QComboBox *list)
{
    list->addItem(Prompt(L"600050", L"Top-Left"));
    list->addItem(Prompt(L"600051", L"Top-Right"));
    list->addItem(Prompt(L"600052", L"Bottom-Left"));
    list->addItem(Prompt(L"600053", L"Bottom-Right"));
}

void SelectIndex(QComboBox *list, int index)
{
    if (index >= 0 && index < list->count())
        list->setCurrentIndex(index);
}

} // namespace

CCameraSetting::CCameraSetting(CMainFrame &frame, int serverId, int ipcId, QWidget *parent)
    : QDialog(parent), m_Frame(frame), m_nServerId(serverId), m_nIpcId(ipcId),
      m_pPreview(new CMotionGridPreview(LiveCameraManager()))
{
    memset(&m_Camera, 0, sizeof m_Camera);
    memset(&m_MainRow, 0, sizeof m_MainRow);
    memset(&m_SubRow, 0, sizeof m_SubRow);
    setWindowTitle("Dialog");
    m_Frame.Context().dialogs.Register(DialogSlot::CameraSettingDlg, this, m_nServerId);

    // Whether this read works decides how the model is found: by a query to the camera, or as an
    // empty model at the end of the constructor.
    if (CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 0))
        m_bCameraRead = db->DBGetIpcByID(m_nIpcId, &m_Camera) == 0;

    m_pTile = new CVideoTile(m_Frame.Context().bDirect3D.load() ? TILE_GL : TILE_RASTER, nullptr, this);
    SetCtrlId(m_pTile, IDC_VIDEO_PREVIEW);
    m_pTile->setFixedSize(VIDEO_TILE_WIDTH, VIDEO_TILE_HEIGHT);
    m_pStream = MakeList(this, IDC_VIDEO_STREAM);
    m_pCodec = MakeList(this, IDC_VIDEO_CODEC);
    m_pFrameSize = MakeList(this, IDC_VIDEO_FRAME_SIZE);
    m_pFrameRate = MakeList(this, IDC_VIDEO_FRAME_RATE);
    m_pBitRate = MakeList(this, IDC_VIDEO_BIT_RATE);
    m_pTitleShown = MakeCtrl<QCheckBox>(this, IDC_VIDEO_TITLE_SHOWN, "Video Title");
    m_pTitle = new QLineEdit(this);
    SetCtrlId(m_pTitle, IDC_VIDEO_TITLE);
    m_pTitlePos = MakeList(this, IDC_VIDEO_TITLE_POS);
    m_pTimeShown = MakeCtrl<QCheckBox>(this, IDC_VIDEO_TIME_SHOWN, "Time Stamp");
    m_pDateFormat = MakeList(this, IDC_VIDEO_DATE_FORMAT);
    m_pDatePos = MakeList(this, IDC_VIDEO_DATE_POS);
    m_pOk = MakeCtrl<QPushButton>(this, 1, "OK");
    m_pCancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    m_pApply = MakeCtrl<QPushButton>(this, IDC_VIDEO_APPLY, "Apply");
    m_pOk->setDefault(true);

    QFormLayout *video = new QFormLayout;
    video->addRow("Stream:", m_pStream);
    video->addRow("Video Codec:", m_pCodec);
    video->addRow("Frame Size:", m_pFrameSize);
    video->addRow("Max Frame Rate:", m_pFrameRate);
    video->addRow("Bit Rate(kbps):", m_pBitRate);
    QFormLayout *osd = new QFormLayout;
    osd->addRow(m_pTitleShown, m_pTitle);
    osd->addRow("Position:", m_pTitlePos);
    osd->addRow(m_pTimeShown, m_pDateFormat);
    osd->addRow("Position:", m_pDatePos);
    QVBoxLayout *fields = new QVBoxLayout;
    fields->addLayout(video);
    fields->addLayout(osd);
    fields->addStretch();
    QHBoxLayout *top = new QHBoxLayout;
    top->addWidget(m_pTile, 0, Qt::AlignTop);
    top->addLayout(fields);
    QVBoxLayout *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(ButtonRow({m_pOk, m_pCancel, m_pApply}));

    connect(m_pApply, &QPushButton::clicked, this, &CCameraSetting::ApplySettings);
    connect(m_pOk, &QPushButton::clicked, this, &CCameraSetting::OnOk);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pStream, QOverload<int>::of(&QComboBox::activated), this, &CCameraSetting::OnStreamChanged);
    connect(m_pCodec, QOverload<int>::of(&QComboBox::activated), this, &CCameraSetting::OnCodecChanged);
    connect(m_pFrameSize, QOverload<int>::of(&QComboBox::activated), this, &CCameraSetting::OnFrameSizeChanged);
    for (QComboBox *list : {m_pFrameRate, m_pBitRate, m_pTitlePos, m_pDateFormat, m_pDatePos})
        connect(list, QOverload<int>::of(&QComboBox::activated), this, &CCameraSetting::EnableApply);
    connect(m_pTitle, &QLineEdit::textEdited, this, &CCameraSetting::EnableApply);
    connect(m_pTitleShown, &QCheckBox::clicked, this, [this] {
        EnableApply();
        EnableOsdControls();
    });
    connect(m_pTimeShown, &QCheckBox::clicked, this, [this] {
        EnableApply();
        EnableOsdControls();
    });
    m_WaitInfoTimer.setInterval(VIDEO_WAIT_INFO_MS);
    connect(&m_WaitInfoTimer, &QTimer::timeout, this, &CCameraSetting::WaitInfoTick);
    m_PreviewStartTimer.setInterval(VIDEO_PREVIEW_START_MS);
    connect(&m_PreviewStartTimer, &QTimer::timeout, this, &CCameraSetting::OnPreviewStartTick);
    // The event carries only a server id, so a change to another camera of the same server
    // restarts this preview too.
    connect(&m_Frame.ServerEvents(), &CServerEvents::videoEncoderDone, this, [this](int serverId) {
        if (serverId != m_nServerId)
            return;
        ClosePreview();
        OpenPreview();
    });

    // The model: the camera's answer, else the row's. The query may take its
    // time-outs, so it runs on a worker and the lists wait for it.
    if (m_bCameraRead) {
        // The dialog may be closed while the query runs. The worker therefore gets its own copy of
        // the camera row and a guarded pointer, and touches no member.
        QPointer<CCameraSetting> self(this);
        const IpcDevInfo camera = m_Camera;
        QThreadPool::globalInstance()->start([self, camera] {
            const std::string model = QueryVideoSettingModel(camera);
            // The answer is posted to the application object, so the check of self and the call
            // run on the main thread, where the dialog is also destroyed; the dialog cannot vanish
            // between the two.
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [self, model] {
                    if (self)
                        self->OnModelAnswer(model);
                });
        });
    }
    OnInitDialog();
    // This has to follow OnInitDialog, which disables the lists; the other way round they would
    // stay disabled, since OnModelAnswer takes effect only once.
    if (!m_bCameraRead)
        OnModelAnswer(std::string());
}

CCameraSetting::~CCameraSetting()
{
    Finish();
}

void CCameraSetting::OnInitDialog()
{
    TranslateWindow(this, kSection);
    m_pStream->addItem(Prompt(L"720000", L"Primary Stream"));
    m_pStream->addItem(Prompt(L"720001", L"Secondary Stream"));
    m_pStream->setCurrentIndex(0);
    // 1 means that the server has no main stream row for this camera yet; WaitInfoTick then reads
    // again until there is one.
    m_nWaitInfo = ReadRow(0, &m_MainRow) ? 0 : 1;
    ReadRow(1, &m_SubRow);
    m_pTitle->setMaxLength(VIDEO_TITLE_MAX);
    FillPositions(m_pTitlePos);
    FillPositions(m_pDatePos);
    for (const char *format : {"YYYY-MM-DD", "MM/DD/YYYY", "DD/MM/YYYY"})
        m_pDateFormat->addItem(format);
    LoadOsd(m_MainRow);
    // The lists wait for the model.
    for (QComboBox *list : {m_pStream, m_pCodec, m_pFrameSize, m_pFrameRate, m_pBitRate})
        list->setEnabled(false);
    {
        WaitCursor wait;
        OpenPreview();
    }
    m_pApply->setEnabled(false);
    m_WaitInfoTimer.start();
}

void CCameraSetting::OnModelAnswer(const std::string &model)
{
    // Only the first answer counts; a later one would refill the lists over the user's choices.
    if (m_bModelKnown)
        return;
    m_bModelKnown = true;
    m_Model = model;
    m_Kind = ModelKindOf(model);
    m_nModelClass = GetModelClass(model);
    ClientDebugPrint(1, "video settings of camera %d on server %d: model \"%s\", class %d", m_nIpcId, m_nServerId,
                     m_Model.c_str(), m_nModelClass);
    // While this is set, EnableApply does nothing, so loading stored values is not taken for an
    // edit.
    m_bLoading = true;
    // Only a first state: when connected, LoadMainResolutions below reaches LoadMainRates, which
    // decides again and can switch the list off.
    m_pStream->setEnabled(Connected() && HasSubRow());
    for (QComboBox *list : {m_pCodec, m_pFrameSize, m_pFrameRate, m_pBitRate})
        list->setEnabled(true);
    Fill(m_pCodec, CodecItems(m_Kind), -1);
    SelectCodec(m_MainRow, m_nWaitInfo == 1);
    if (Connected())
        LoadMainResolutions();
    EnableOsdControls();
    m_bLoading = false;
    // Emitted last, so a receiver finds the lists filled and m_bLoading cleared.
    emit modelKnown();
}

bool CCameraSetting::Connected()
{
    return m_Frame.GetServerDB(m_nServerId, 1) != nullptr;
}

bool CCameraSetting::ReadRow(int stream, IpcStreamInfo *row)
{
    // Cleared first, so a read without a database does not leave the previous values behind. A row
    // counts as present only with an MInfoID of at least 1.
    memset(row, 0, sizeof *row);
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 0);
    return db && DBGetIpcInfoByIpcIDandStreamType(*db, m_nIpcId, stream, row) == 0 && row->MInfoID >= 1;
}

bool CCameraSetting::HasSubRow()
{
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 0);
    return db && db->DBGetIpcInfoIDByIpcIDandStream(m_nIpcId, 1) != 0;
}

int CCameraSetting::ShownStream() const
{
    // Any index other than 1, including the -1 of an empty list, counts as the main stream.
    return m_pStream->currentIndex() == 1 ? 1 : 0;
}

// ---- the lists -------------------------------------------------------------------------------------------

void CCameraSetting::SelectCodec(const IpcStreamInfo &row, bool waiting)
{
    // The row keeps the codec as a number in text form. While the main row is still awaited there
    // is nothing to convert, so the first item is chosen.
    SelectIndex(m_pCodec, waiting ? 0 : CodecIndexOf(atoi(row.MCodec), m_Kind));
}

// The order matters: the sizes are chosen by the codec shown, and both rate lists by the size
// shown once this Fill is done. Each list goes back to the stored row's value where it is offered,
// so a new codec also discards a size the user had picked but not applied.
void CCameraSetting::LoadMainResolutions()
{
    const std::vector<std::string> sizes = MainFrameSizes(m_nModelClass, m_Kind, Shown(m_pCodec));
    Fill(m_pFrameSize, sizes, SelectContaining(sizes, m_MainRow.MResolution));
    LoadMainRates();
    LoadMainBitrates();
}

void CCameraSetting::LoadMainRates()
{
    bool streamListOff = false;
    const std::vector<std::string> rates = MainFrameRates(m_nModelClass, m_Kind, Shown(m_pFrameSize), &streamListOff);
    Fill(m_pFrameRate, rates, SelectBeginning(rates, m_MainRow.MFrameRate, -1));
    // For some combinations of model and size the stream list is barred and the rate set to 8, if
    // offered. Otherwise the list is usable only when the camera has a row for the sub stream, so
    // picking another size can bring it back.
    if (streamListOff) {
        SelectText(m_pFrameRate, "8");
        m_pStream->setEnabled(false);
    } else {
        m_pStream->setEnabled(HasSubRow());
    }
}

void CCameraSetting::LoadMainBitrates()
{
    const std::vector<std::string> rates = MainBitRates(m_nModelClass, Shown(m_pFrameSize));
    // 2048 is handed over as the choice for a stored rate that the list does not offer.
    Fill(m_pBitRate, rates, SelectBeginning(rates, m_MainRow.MBitrate, IndexOf(rates, "2048")));
    // MJPEG overrides the stored rate: with 2048 stored, the list moves to 4096, if offered, and
    // is locked. Any other codec unlocks it again.
    const bool mjpeg = Shown(m_pCodec) == "MJPEG";
    if (mjpeg)
        SelectText(m_pBitRate, "4096");
    m_pBitRate->setEnabled(!mjpeg);
}

void CCameraSetting::LoadSubResolutions()
{
    const std::vector<std::string> sizes = SubFrameSizes(m_Kind);
    Fill(m_pFrameSize, sizes, SelectContaining(sizes, m_SubRow.MResolution));
}

void CCameraSetting::LoadSubRates()
{
    const std::vector<std::string> rates = SubFrameRates();
    Fill(m_pFrameRate, rates, SelectBeginning(rates, m_SubRow.MFrameRate, -1));
}

void CCameraSetting::LoadSubBitrates()
{
    const std::vector<std::string> rates = SubBitRates(m_Kind);
    Fill(m_pBitRate, rates, SelectBeginning(rates, m_SubRow.MBitrate, IndexOf(rates, "512")));
}

// For the sub stream the codec affects only the bit rate; the sizes and frame rates are built
// without it, so they need no refill here.
void CCameraSetting::OnSubCodecChanged()
{
    const bool mjpeg = Shown(m_pCodec) == "MJPEG";
    if (mjpeg)
        SelectText(m_pBitRate, "512");
    m_pBitRate->setEnabled(!mjpeg);
}

void CCameraSetting::LoadMainStream()
{
    // The preview switches before the check below, so the picture follows the chosen stream even
    // when the lists cannot be filled yet.
    m_pTile->Ctrl().FreeGdiRender();
    m_pTile->Ctrl().StartVideo(0, 0);
    if (!Connected() || !m_bModelKnown)
        return;
    SelectCodec(m_MainRow, m_nWaitInfo == 1);
    LoadMainResolutions();
}

void CCameraSetting::LoadSubStream()
{
    m_pTile->Ctrl().FreeGdiRender();
    m_pTile->Ctrl().StartVideo(1, 0);
    if (!Connected() || !m_bModelKnown)
        return;
    SelectCodec(m_SubRow, false);
    m_pCodec->setEnabled(true);
    OnSubCodecChanged();
    LoadSubResolutions();
    LoadSubRates();
    LoadSubBitrates();
}

// setChecked does not emit clicked, so loading a row never enables Apply, and the dependent fields
// have to be updated by the explicit call at the end. A stored position or format outside its list
// leaves the present choice.
void CCameraSetting::LoadOsd(const IpcStreamInfo &row)
{
    m_pTitleShown->setChecked(row.MOSDTitleEnable != 0);
    m_pTitle->setText(QString::fromUtf8(row.MOSDTitleText));
    SelectIndex(m_pTitlePos, row.MOSDTitlePos);
    m_pTimeShown->setChecked(row.MOSDTimeEnable != 0);
    SelectIndex(m_pDatePos, row.MOSDTimePos);
    SelectIndex(m_pDateFormat, row.MOSDTimeType);
    EnableOsdControls();
}

void CCameraSetting::LoadMainOsd()
{
    LoadOsd(m_MainRow);
}

void CCameraSetting::LoadSubOsd()
{
    LoadOsd(m_SubRow);
}

// This only greys the fields out; ApplySettings still reads the positions and the date format of a
// switched-off title or time stamp.
void CCameraSetting::EnableOsdControls()
{
    m_pTitle->setEnabled(m_pTitleShown->isChecked());
    m_pTitlePos->setEnabled(m_pTitleShown->isChecked());
    m_pDateFormat->setEnabled(m_pTimeShown->isChecked());
    m_pDatePos->setEnabled(m_pTimeShown->isChecked());
}

void CCameraSetting::EnableApply()
{
    // Until the model is known the lists are empty: a record of them would
    // set the camera to MJPEG at rate 0.
    if (!m_bLoading && m_bModelKnown)
        m_pApply->setEnabled(true);
}

// Both rows are read again and every field is reloaded, so edits of the stream being left that
// were not applied are dropped.
void CCameraSetting::OnStreamChanged()
{
    if (!m_bModelKnown)
        return;
    m_bLoading = true;
    // Comes before the loading, because the loaders may lock the bit rate or the stream list
    // again.
    for (QComboBox *list : {m_pStream, m_pCodec, m_pFrameSize, m_pFrameRate, m_pBitRate})
        list->setEnabled(true);
    ReadRow(0, &m_MainRow);
    ReadRow(1, &m_SubRow);
    if (ShownStream() == 0) {
        Fill(m_pCodec, CodecItems(m_Kind), -1);
        LoadMainStream();
        LoadMainOsd();
    } else {
        Fill(m_pCodec, CodecItems(m_Kind), -1);
        LoadSubStream();
        LoadSubOsd();
    }
    m_bLoading = false;
    // The fields now show stored values, so there is nothing to send until the next edit.
    m_pApply->setEnabled(false);
}

void CCameraSetting::OnCodecChanged()
{
    m_bLoading = true;
    if (ShownStream() == 1)
        OnSubCodecChanged();
    else
        LoadMainResolutions();
    // Cleared before EnableApply, which would otherwise return without enabling the button.
    m_bLoading = false;
    EnableApply();
}

void CCameraSetting::OnFrameSizeChanged()
{
    m_bLoading = true;
    // In the main stream the size decides which rates are offered; the sub stream's lists do not
    // depend on it.
    if (ShownStream() == 0) {
        LoadMainRates();
        LoadMainBitrates();
    }
    m_bLoading = false;
    EnableApply();
}

// Runs until the main row exists. The tick that finds it loads the controls and sets m_nWaitInfo
// to 0, and the following tick stops the timer. If the row was there from the start, the first
// tick stops it.
void CCameraSetting::WaitInfoTick()
{
    if (m_nWaitInfo == 0) {
        m_WaitInfoTimer.stop();
        return;
    }
    if (!ReadRow(0, &m_MainRow))
        return;
    m_nWaitInfo = 0;
    ReadRow(1, &m_SubRow);
    m_bLoading = true;
    LoadMainOsd();
    if (ShownStream() == 0)
        LoadMainStream();
    else
        LoadSubStream();
    m_bLoading = false;
}

// ---- the preview ------------------------------------------------------------------------------------------

void CCameraSetting::OpenPreview()
{
    // Each early return from here on leaves the tile as it was: with no connection to the server,
    // no local channel for this camera, or no camera from the preview, nothing is started.
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nServerId, 1);
    if (!db)
        return;
    IpcDevInfo camera;
    memset(&camera, 0, sizeof camera);
    db->DBGetIpcByID(m_nIpcId, &camera);
    ClientDebugPrint(1, "====Video Setting==== IPCID = %d IPCIP = %s IPCIndex = %d ================", camera.MIPCID,
                     camera.MIPCIP, camera.MIndex);
    // The stream URL is built from the client's own channel row, so the server's camera id is
    // first translated to the local channel id.
    const int channelId = m_Frame.LocalDB().DBGetNvrChannelIDByIpcIDandNvrID(m_nIpcId, m_nServerId);
    if (channelId <= 0)
        return;
    NvrChannelRow channel;
    memset(&channel, 0, sizeof channel);
    if (m_Frame.LocalDB().DBGetNvrChannelByID(channelId, &channel) != 0)
        return;
    // The camera stays with the tile while it shows it; a stream that ended
    // (the server restarted it after a change) is opened again.
    if (!m_pTile->Ctrl().Camera() || m_pPreview->ChannelId() != channelId || m_pTile->Ctrl().IsMainVideoFinish()) {
        if (m_pTile->Ctrl().Camera())
            m_pTile->Ctrl().DetachCamera();
        CMainFrame &frame = m_Frame;
        // The URL is built anew on each call, and is empty when none can be made. The channel is
        // copied and frame refers to the main frame itself, so the function stays usable after
        // this method and its locals are gone.
        auto url = [&frame, channel](int stream) {
            StreamUrl u = BuildStreamUrl(frame.Databases(), frame.LocalDB(), channel, stream, nullptr);
            return u.Empty() ? std::string() : u.url;
        };
        ITileCamera *tileCamera = m_pPreview->Take(
            channelId, camera.MIPCName, camera.MIPCIP, [url] { return url(0); }, m_Frame.Context().bDirect3D.load(),
            m_Frame.Context().nSmoothMode.load(), [url] { return url(1); });
        if (!tileCamera)
            return;
        m_pTile->Ctrl().AttachCamera(EMPTY_STREAM_URL, tileCamera, 0);
    }
    m_pTile->Ctrl().SetCameraName(camera.MIPCName);
    m_pTile->update();
    StartShownStream();
    // The start above may come before the preview is ready; the timer then repeats it through
    // OnPreviewStartTick.
    if (!m_pPreview->Ready())
        m_PreviewStartTimer.start();
}

void CCameraSetting::StartShownStream()
{
    m_pTile->Ctrl().StartVideo(ShownStream(), 0);
    m_pTile->Ctrl().OnSize(m_pTile->width(), m_pTile->height());
}

void CCameraSetting::OnPreviewStartTick()
{
    if (!m_pPreview->Ready())
        return;
    // Stopped before the stream is started, so the repeat happens once for each time the timer was
    // set going. The camera may have been detached meanwhile, hence the check.
    m_PreviewStartTimer.stop();
    if (m_pTile->Ctrl().Camera())
        StartShownStream();
}

// Stops the picture but leaves the camera attached, so OpenPreview can reuse it after an encoder
// change; Finish does the detaching. The timer goes first, or a late tick would start the stream
// again.
void CCameraSetting::ClosePreview()
{
    m_PreviewStartTimer.stop();
    m_pTile->Ctrl().StopVideo(0, 0);
}

// ---- apply and close ---------------------------------------------------------------------------------------

void CCameraSetting::ApplySettings()
{
    VideoChoices c;
    c.ipcId = m_nIpcId;
    c.titleShown = m_pTitleShown->isChecked();
    // Trimmed before the check, so a title of blanks alone is checked as an empty one.
    c.title = m_pTitle->text().trimmed().toStdString();
    switch (CheckOsdTitle(c.title, c.titleShown)) {
    case TitleCheck::BadCharacter:
        // A rejected title returns with the result 0 and with Apply still enabled, which makes
        // OnOk keep the dialog open and lets the user try again.
        ShowPromptBox(this, L"720002", L"OSD can not contain these character: \\ \" = % &", nullptr, nullptr);
        m_nApplyResult = 0;
        m_pTitle->setFocus();
        return;
    case TitleCheck::Empty:
        ShowPromptBox(this, L"720003", L"OSD is empty!", nullptr, nullptr);
        m_nApplyResult = 0;
        m_pTitle->setFocus();
        return;
    case TitleCheck::Ok:
        break;
    }
    // Only the stream shown is sent; the other one keeps its settings unless the user switches to
    // it and applies there.
    c.stream = ShownStream();
    c.codec = Shown(m_pCodec);
    c.frameSize = Shown(m_pFrameSize);
    c.frameRate = Shown(m_pFrameRate);
    c.bitRate = Shown(m_pBitRate);
    c.titlePos = m_pTitlePos->currentIndex();
    c.timeShown = m_pTimeShown->isChecked();
    c.dateFormat = m_pDateFormat->currentIndex();
    c.datePos = m_pDatePos->currentIndex();
    m_pApply->setEnabled(false);
    if (m_Frame.Link().SendVideoEncoderMsgToServer(m_nServerId, EncodeVideoEncoder(m_nIpcId,
                                                                                   MakeVideoEncoderRecord(c))) != 0)
        ClientDebugPrint(1, "video settings of camera %d: server %d is not in the link", m_nIpcId, m_nServerId);
    // Tells OnOk that the title passed and the dialog may close; the result of the send is only
    // logged.
    m_nApplyResult = 1;
}

void CCameraSetting::OnOk()
{
    // The button's state doubles as the mark for edits not yet sent. When it is disabled, OK
    // closes without sending a record.
    if (m_pApply->isEnabled()) {
        ApplySettings();
        if (m_nApplyResult != 1)
            return;
    }
    accept();
}

// Accepting, rejecting and closing the window all end here in QDialog, so the clean-up runs on
// each of these paths before the dialog is hidden.
void CCameraSetting::done(int result)
{
    Finish();
    QDialog::done(result);
}

void CCameraSetting::Finish()
{
    // Both done and the destructor call this; the flag keeps the second call from sending the
    // request and releasing the preview again.
    if (m_bFinished)
        return;
    m_bFinished = true;
    m_WaitInfoTimer.stop();
    m_Frame.Link().SendGetIpcInfoMsgToServer(m_nServerId, m_nIpcId);
    ClosePreview();
    // The tile lets go of the camera before the preview leaves it, so it does not hold on to a
    // camera the preview has given up.
    if (m_pTile->Ctrl().Camera())
        m_pTile->Ctrl().DetachCamera();
    m_pPreview->Leave();
    m_Frame.Context().dialogs.Unregister(DialogSlot::CameraSettingDlg, this);
}

void RunVideoSetting(CMainFrame &frame, int serverId, int ipcId, QWidget *parent)
{
    // exec blocks in its own event loop until done is called. The destructor then finds the
    // clean-up already made.
    CCameraSetting dialog(frame, serverId, ipcId, parent);
    dialog.exec();
}

} // namespace clientui
