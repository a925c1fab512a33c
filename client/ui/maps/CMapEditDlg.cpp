/*
 * Lets the user pick a picture and stores its bytes for the map the viewer shows, after checks
 * that run from cheap to costly. Browsing checks that the file is readable and its size; OK checks
 * kind and size again, reads the file once, has the bytes decoded and only then branches by map
 * kind. A server map must also meet that server's limit and, if it would replace a picture, the
 * user's consent. Each store method returns true only when the picture is stored, and only then
 * does OK close the dialog; otherwise it stays open for another try.
 */
#include "CMapEditDlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CMainFrame.h"
#include "CMapStatic.h"
#include "CMapViewDlg.h"
#include "CQmLog.h"
#include "ClientDebugPrint.h"
#include "MapPictureStore.h"
#include "MapPictures.h"
#include "QmLogRow.h"
#include "ShellHooks.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

namespace clientui {

using namespace clientcore;

namespace {

const long long kMegabyte = 1024 * 1024;

// Compares the whole suffix without regard to case: "PNG" passes, an empty suffix does not.
bool OneOfPictures(const QString &suffix)
{
    static const char *const kSuffixes[] = {"bmp", "dib", "jpg", "jpeg", "png", "gif"};
    for (const char *s : kSuffixes)
        if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// MFileName: cut to the column at a whole character.
std::string MapFileName(const std::string &address, const QString &suffix)
{
    QString name = QString::fromStdString(address) + "." + suffix;
    // Characters go from the end until the UTF-8 form fits. One outside the basic plane takes two
    // QString units, so both halves are removed together.
    while (name.toUtf8().size() > 255 || name.size() > 255)
        name.chop(name.back().isLowSurrogate() ? 2 : 1);
    return name.toStdString();
}

} // namespace

CMapEditDlg::CMapEditDlg(CMapViewDlg *viewer) : QDialog(viewer), m_pMapViewDlg(viewer)
{
    SetCtrlId(this, IDD_EDIT_MAP);
    setWindowTitle("Edit Map");
    QGridLayout *grid = new QGridLayout(this);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_MAP_PATH_LABEL, "Map path:"), 0, 0);
    m_PathEdit = new QLineEdit(this);
    SetCtrlId(m_PathEdit, IDC_MAP_PATH);
    // The path can only come from OnBrowse, so its checks have run on whatever is shown here.
    m_PathEdit->setReadOnly(true);
    m_PathEdit->setMinimumWidth(260);
    grid->addWidget(m_PathEdit, 0, 1);
    QPushButton *browse = MakeCtrl<QPushButton>(this, IDC_MAP_BROWSE, "...");
    grid->addWidget(browse, 0, 2);
    QPushButton *ok = MakeCtrl<QPushButton>(this, 1, "OK");
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    ok->setDefault(true);
    grid->addLayout(ButtonRow({ok, cancel}), 1, 0, 1, 3);
    connect(browse, &QPushButton::clicked, this, &CMapEditDlg::OnBrowse);
    connect(ok, &QPushButton::clicked, this, &CMapEditDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because translating reaches only the children that already exist.
    ApplyLanguage();
}

void CMapEditDlg::ApplyLanguage()
{
    TranslateWindow(this, L"EDITMAPDLG");
}

QString CMapEditDlg::Path() const
{
    return m_PathEdit->text();
}

// Sees the keys the focused child did not take. Others go on to QDialog, which needs them for
// Enter and Escape.
void CMapEditDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->text() == "'") {
        ShowPromptBox(this, L"900059", L"Not support!", nullptr, nullptr, BOX_OK);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Clears the path before the message, so OK pressed next without a new choice closes the dialog
// and stores nothing.
void CMapEditDlg::Refuse(const QString &text, const char *textId)
{
    m_PathEdit->clear();
    ShowTextBox(this, textId, text, QString(), BOX_OK);
}

void CMapEditDlg::OnBrowse()
{
    const QString path = ChooseFile(this, false, "Image Files(*.bmp;*.jpg;*.png;*.gif) (*.bmp *.jpeg *.jpg *.png *.gif)",
                                    "bmp");
    if (path.isEmpty())
        return;
    QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        // Shown without Refuse, so a path chosen earlier stays in place.
        ShowTextBox(this, "", "Cannot open " + path, QString(), BOX_OK);
        return;
    }
    // Whole megabytes, rounded down: a ".jpg" of 30.9 MB counts as 30 and passes the limit of 30,
    // one of 31 MB is refused.
    const long long megabytes = info.size() / kMegabyte;
    // The JPEG rule goes by the path's text as it stands.
    const bool jpeg = path.contains(".jpg");
    const int limit = jpeg ? 30 : 200;
    if (megabytes > limit) {
        const QString text = jpeg ? Prompt(L"500013", L"The map (jpg) size is more than")
                                  : Prompt(L"500010", L"The map size is more than");
        Refuse(QString("%1 %2M.").arg(text).arg(limit), jpeg ? "500013" : "500010");
        return;
    }
    m_PathEdit->setText(info.absoluteFilePath());
}

void CMapEditDlg::OnOK()
{
    WaitCursor wait;
    const QString path = Path();
    const QString suffix = QFileInfo(path).suffix();
    // No file, or none of the pictures' kinds: nothing to store.
    if (path.isEmpty() || !OneOfPictures(suffix)) {
        // Named with its class on purpose: this dialog's own accept() calls OnOK, so a plain
        // accept() would recurse without end.
        QDialog::accept();
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Refuse("Cannot read " + path, "");
        return;
    }
    // Grown since it was chosen: the general rule again before it is read.
    if (file.size() / kMegabyte > 200) {
        Refuse(QString("%1 %2M.").arg(Prompt(L"500010", L"The map size is more than")).arg(200), "500010");
        return;
    }
    // Everything after this works on these bytes, so what is checked is what is stored, even if
    // the file changes meanwhile.
    const QByteArray bytes = file.readAll();
    QString why;
    if (!CheckMapPictureBytes(bytes, &why)) {
        Refuse(Prompt(L"500014", L"The file is no map picture:") + " " + why, "500014");
        return;
    }
    const bool stored = m_pMapViewDlg->Canvas().m_bGroupMap ? StoreGroupMap(bytes) : StoreServerMap(path, bytes);
    if (stored)
        QDialog::accept();
}

// The order matters: limit and consent are settled before the change is logged and stored, and the
// local cache is written only after the server has the picture.
bool CMapEditDlg::StoreServerMap(const QString &path, const QByteArray &bytes)
{
    CMapViewDlg &view = *m_pMapViewDlg;
    const int serverId = view.Canvas().m_nMapID;
    MapDbEndpoint db;
    if (!view.ServerEndpoint(serverId, &db))
        return false;
    // Both helpers return false so that a caller can report and leave in one statement. This one
    // keeps the chosen path for a retry, while tooBig clears it through Refuse.
    auto failed = [this](const std::string &error) {
        ShowTextBox(this, "500015", Prompt(L"500015", L"The map could not be stored:") + " " +
                                        QString::fromStdString(error), QString(), BOX_OK);
        return false;
    };
    std::string error;
    const long long limit = MapPictureLimit(db, &error);
    // A negative limit means it could not be read, with the reason in error.
    if (limit < 0)
        return failed(error);
    auto tooBig = [this](long long limit) {
        // The limit is in bytes and shown in whole megabytes: 20000000 appears as 19M.
        Refuse(QString("%1 %2M.").arg(Prompt(L"500010", L"The map size is more than")).arg(limit / kMegabyte),
               "500010");
        return false;
    };
    if (bytes.size() > limit)
        return tooBig(limit);
    bool found = false;
    long long length = 0;
    std::string md5;
    // Asked only to learn whether a picture exists; length and md5 are not used further here.
    if (!MapPictureDigest(db, &found, &length, &md5, &error))
        return failed(error);
    if (found && ShowPromptBox(this, L"500011", L"Are you sure to modify the map?", nullptr, nullptr, BOX_YES_NO) !=
                     BOX_ANSWER_YES)
        return false;
    // Called after consent but before the store, so it also runs for a store that then fails.
    view.LogMapChange(LOG_FUN_ADD_MAP);
    NvrRow server = {};
    view.Frame().LocalDB().DBGetNvrInfoByNvrID(serverId, &server);
    const MapStoreResult r =
        StoreMapPicture(db, MapFileName(server.MNvrIP, QFileInfo(path).suffix()), bytes.toStdString());
    // The store can still refuse for size after the check above, and the message then gives the
    // limit it reports.
    if (r.status == MapStore::TooBig)
        return tooBig(r.limit);
    if (r.status != MapStore::Stored)
        return failed(r.error);
    // The cache follows the stored picture; the next selection compares it.
    const QString cache = view.ServerMapPath(serverId);
    // A failed cache write is only logged and the result stays true, because the server already
    // holds the picture.
    if (cache.isEmpty() || WriteFileWhole(cache.toStdString(), bytes.toStdString()) != 0)
        ClientDebugPrint(1, "map cache %s not written", cache.toUtf8().constData());
    return true;
}

bool CMapEditDlg::StoreGroupMap(const QByteArray &bytes)
{
    CMapViewDlg &view = *m_pMapViewDlg;
    view.LogMapChange(LOG_FUN_ADD_MAP);
    // The result is not looked at: without the folder the write below fails and is reported there.
    QDir().mkpath(CMapViewDlg::MapFolder());
    // For a group map this file is the stored picture itself, not a cache, so a failed write keeps
    // the dialog open.
    if (WriteFileWhole(CMapViewDlg::GroupMapPath(view.Canvas().m_nMapID).toStdString(), bytes.toStdString()) != 0) {
        ShowPromptBox(this, L"680009", L"Fail!", nullptr, nullptr, BOX_OK);
        return false;
    }
    return true;
}

} // namespace clientui
