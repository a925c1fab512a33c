/*
 * Lets the user edit the client's local settings, from recording drives and free space to the
 * carousel interval, alarm behaviour and start-up options. The first show event runs Open, which
 * reads the stored values into m_Read, scans the partitions into m_DriveRows and fills the
 * controls. OnOK goes the other way: FromDialog lays the control values over a copy of m_Read, and
 * WriteLocalSettings receives both the old and the new set. What that call reports back in its
 * effects is then passed on to the shared client context and to the smooth mode applier, if one
 * was set. The check boxes that need a restart lead through OnRebootBox, which runs OnOK itself
 * and then requests the end of the program.
 */
#include "CLocalCfgDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppPaths.h"
#include "CClientContext.h"
#include "CConfigList.h"
#include "CVEdit.h"
#include "ClientDebugPrint.h"
#include "ShellHooks.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// Shared by all instances of the dialog and empty until SetSmoothModeApplier runs, which is why
// OnOK tests it before the call.
std::function<void(int)> g_SmoothModeApplier;

} // namespace

// Replaces whatever applier was set before; passing an empty function switches the callback off.
void CLocalCfgDlg::SetSmoothModeApplier(std::function<void(int mode)> applier)
{
    g_SmoothModeApplier = std::move(applier);
}

CLocalCfgDlg::CLocalCfgDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Client Setting");
    QVBoxLayout *layout = new QVBoxLayout(this);
    QGroupBox *drives = new QGroupBox(" Recording Path ", this);
    SetCtrlId(drives, IDC_LOCAL_DRIVES_GROUP);
    QVBoxLayout *drivesLayout = new QVBoxLayout(drives);
    m_pDrives = new CConfigList(drives);
    SetCtrlId(m_pDrives, IDC_LOCAL_DRIVES);
    drivesLayout->addWidget(m_pDrives);
    layout->addWidget(drives);

    QGridLayout *grid = new QGridLayout;
    // The post-increment sits on the last widget of each grid line, so a widget added to a line
    // must go before the one that carries row++.
    int row = 0;
    m_pFreeSpace = new CVEdit(this);
    SetCtrlId(m_pFreeSpace, IDC_LOCAL_FREE_SPACE);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_LOCAL_FREE_LABEL, "When ths Free Space Left:"), row, 0);
    grid->addWidget(m_pFreeSpace, row, 1);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_LOCAL_FREE_UNIT, "MB(>=500)"), row, 2);
    m_pDeleteOld = MakeCtrl<QCheckBox>(this, IDC_LOCAL_DELETE_OLD, "Delete the Earlier Files");
    grid->addWidget(m_pDeleteOld, row++, 3);
    m_pCarousel = new CVEdit(this);
    SetCtrlId(m_pCarousel, IDC_LOCAL_CAROUSEL);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_LOCAL_CAROUSEL_LABEL, "The interval for carousel:"), row, 0);
    grid->addWidget(m_pCarousel, row, 1);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_LOCAL_CAROUSEL_UNIT, "seconds"), row++, 2);
    m_pSmooth = new QComboBox(this);
    SetCtrlId(m_pSmooth, IDC_LOCAL_SMOOTH);
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_LOCAL_SMOOTH_LABEL, "Video Performance:"), row, 0);
    grid->addWidget(m_pSmooth, row++, 1, 1, 2);
    m_pAlarmAudio = new QComboBox(this);
    SetCtrlId(m_pAlarmAudio, IDC_LOCAL_ALARM_AUDIO);
    m_pAlarmPath = new QLineEdit(this);
    SetCtrlId(m_pAlarmPath, IDC_LOCAL_ALARM_PATH);
    m_pBrowse = MakeCtrl<QPushButton>(this, IDC_LOCAL_BROWSE, "Browse");
    grid->addWidget(MakeCtrl<QLabel>(this, IDC_LOCAL_ALARM_LABEL, "Enable Alarm Audio:"), row, 0);
    grid->addWidget(m_pAlarmAudio, row, 1);
    grid->addWidget(m_pAlarmPath, row, 2);
    grid->addWidget(m_pBrowse, row++, 3);
    m_pQuality = MakeCtrl<QCheckBox>(this, IDC_LOCAL_QUALITY, "Better Image Quality");
    m_pDirect = MakeCtrl<QCheckBox>(this, IDC_LOCAL_DIRECT, "Connect IPC stream directly");
    m_pStreamInfo = MakeCtrl<QCheckBox>(this, IDC_LOCAL_STREAM_INFO, "Show Stream Information");
    m_pPopup = MakeCtrl<QCheckBox>(this, IDC_LOCAL_POPUP, "Enable alarm popup");
    m_pOnTop = MakeCtrl<QCheckBox>(this, IDC_LOCAL_ON_TOP, "Windows always on top,when alarming");
    m_pAutostart = MakeCtrl<QCheckBox>(this, IDC_LOCAL_AUTOSTART, "Run program when Windows startup");
    grid->addWidget(m_pQuality, row, 0);
    grid->addWidget(m_pDirect, row, 1);
    grid->addWidget(m_pStreamInfo, row++, 2);
    grid->addWidget(m_pPopup, row, 0);
    grid->addWidget(m_pOnTop, row, 1);
    grid->addWidget(m_pAutostart, row++, 2);
    layout->addLayout(grid);
    QPushButton *ok = MakeCtrl<QPushButton>(this, 1, "OK");
    ok->setDefault(true);
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    layout->addLayout(ButtonRow({ok, cancel}));

    // The dialog closes only when OnOK returns true; a refused or failed save leaves it open with
    // the user's entries intact.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OnOK())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked signal comes from user action and not from setChecked, so filling these boxes in
    // Open does not raise the reboot question.
    for (QCheckBox *box : {m_pQuality, m_pDirect, m_pStreamInfo})
        connect(box, &QCheckBox::clicked, this, [this, box] { OnRebootBox(box); });
    connect(m_pAlarmAudio, QOverload<int>::of(&QComboBox::activated), this, &CLocalCfgDlg::OnAlarmAudio);
    connect(m_pBrowse, &QPushButton::clicked, this, &CLocalCfgDlg::OnBrowse);
    // textEdited is not emitted by setText, so writing the bounded text back cannot call this
    // handler again. The comparison skips needless writes, since setText also moves the cursor to
    // the end while the user is typing.
    connect(m_pFreeSpace, &QLineEdit::textEdited, this, [this](const QString &text) {
        QString bounded = FreeSpaceWhileTyping(text);
        if (bounded != text)
            m_pFreeSpace->setText(bounded);
    });
    // editingFinished comes on Return or loss of focus, so this correction waits until the user is
    // done with the field, unlike the one applied during typing.
    connect(m_pFreeSpace, &QLineEdit::editingFinished, this,
            [this] { m_pFreeSpace->setText(FreeSpaceOnLeave(m_pFreeSpace->text())); });
    connect(m_pCarousel, &QLineEdit::editingFinished, this,
            [this] { m_pCarousel->setText(CarouselOnLeave(m_pCarousel->text())); });
    // A double click anywhere in a drive's row flips its check mark, so the user need not hit the
    // small box.
    connect(m_pDrives, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        int row = m_pDrives->indexOfTopLevelItem(item);
        m_pDrives->SetCheck(row, !m_pDrives->GetCheck(row));
    });
}

// A dialog gets a show event each time it becomes visible. m_bOpened lets Open run once, because a
// second run would append the combo entries, columns and drive rows again.
void CLocalCfgDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_bOpened)
        return;
    m_bOpened = true;
    Open();
}

void CLocalCfgDlg::Open()
{
    // Override cursors are stacked, so this one needs its matching restoreOverrideCursor below; an
    // early return added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The position of an entry is the value stored as alarmAudio, because FromDialog saves
    // currentIndex. Reordering the entries would change the meaning of settings already saved; the
    // same holds for m_pSmooth and smoothMode.
    m_pAlarmAudio->addItems({Prompt(L"210003", L"Unable"), "AlarmAudio1", "AlarmAudio2",
                             Prompt(L"210004", L"Customize")});
    m_pSmooth->addItems({Prompt(L"940100", L"Least Delay"), Prompt(L"940101", L"Balanced"),
                         Prompt(L"940102", L"Best Fluency")});
    m_pCarousel->SetInputLimit(2, VEDIT_DIGITS);
    m_pFreeSpace->SetInputLimit(7, VEDIT_DIGITS);

    m_Read = ReadLocalSettings(CClientContext::Get()->DB());
    m_pCarousel->setText(QString::asprintf("%d", m_Read.carouselInterval));

    m_pDrives->SetCheckboxes(true);
    m_pDrives->InsertColumn(0, "", Qt::AlignHCenter, 40);
    m_pDrives->InsertColumn(1, Prompt(L"600006", L"Drivers"), Qt::AlignHCenter, 100);
    m_pDrives->InsertColumn(2, Prompt(L"600007", L"Capacity(GB)"), Qt::AlignHCenter, 120);
    m_pDrives->InsertColumn(3, Prompt(L"600008", L"Free Space(GB)"), Qt::AlignHCenter, 160);
    m_DriveRows = PartitionScan();
    // Runs parallel to m_DriveRows, one flag per scanned drive, which is why both are read with
    // the same index below.
    std::vector<bool> checked = CheckedDrives(m_Read.defaultPath, m_DriveRows);
    for (size_t i = 0; i < m_DriveRows.size(); i++) {
        int row = m_pDrives->InsertItem((int)i, "");
        m_pDrives->SetItemText(row, 1, QString::fromStdString(m_DriveRows[i].drive));
        m_pDrives->SetItemText(row, 2, GigabyteText(m_DriveRows[i].capacityGB));
        m_pDrives->SetItemText(row, 3, GigabyteText(m_DriveRows[i].freeGB));
        // The item carries its index into m_DriveRows, and FromDialog uses it to get the drive
        // name back. m_DriveRows must therefore stay unchanged while the list is in use.
        m_pDrives->SetItemData(row, i);
        m_pDrives->SetCheck(row, checked[i]);
    }

    m_pFreeSpace->setText(QString::asprintf("%d", m_Read.dirFreeSpace));
    m_pDeleteOld->setChecked(m_Read.autoDelOldFile != 0);
    m_pAutostart->setChecked(m_Read.autostart);
    // Stored values outside 0 to 2 fall back to the first entry. A stored 7, for example, shows
    // index 0, and confirming the dialog then hands on 0.
    m_pSmooth->setCurrentIndex(m_Read.smoothMode >= 0 && m_Read.smoothMode < 3 ? m_Read.smoothMode : 0);
    m_pOnTop->setChecked(m_Read.alarmTop != 0);
    m_pAlarmAudio->setCurrentIndex(m_Read.alarmAudio >= 0 && m_Read.alarmAudio < 4 ? m_Read.alarmAudio : 0);
    // setCurrentIndex does not emit activated, so the path field and Browse button must be brought
    // into line by hand here.
    OnAlarmAudio(m_pAlarmAudio->currentIndex());
    m_pAlarmPath->setText(QString::fromUtf8(m_Read.alarmAudioPath.c_str()));
    m_pPopup->setChecked(m_Read.alarmPopOut != 0);
    m_pDirect->setChecked(m_Read.directConnectIPC != 0);
    // showType runs opposite to the check box: 0 means checked. FromDialog applies the same
    // inversion when it reads the box.
    m_pQuality->setChecked(m_Read.showType == 0);
    m_pStreamInfo->setChecked(m_Read.showStreamInfo != 0);

    TranslateWindow(this, L"STORAGESETDLG");
    QApplication::restoreOverrideCursor();
    QString reboot = Prompt(L"620018", L"Effect after reboot!");
    for (QCheckBox *box : {m_pQuality, m_pDirect, m_pStreamInfo})
        box->setToolTip(reboot);
}

// Starts from m_Read so that settings without a control here keep the values they were read with.
// drivesChecked must point to a valid bool; it reports whether at least one drive is ticked, which
// OnOK requires.
LocalSettingsValues CLocalCfgDlg::FromDialog(bool *drivesChecked) const
{
    LocalSettingsValues v = m_Read;
    std::vector<std::string> drives;
    for (int row = 0; row < m_pDrives->GetItemCount(); row++)
        if (m_pDrives->GetCheck(row))
            drives.push_back(m_DriveRows[m_pDrives->GetItemData(row)].drive);
    *drivesChecked = !drives.empty();
    v.defaultPath = JoinDrives(drives);
    v.dirFreeSpace = m_pFreeSpace->text().toInt();
    v.autoDelOldFile = m_pDeleteOld->isChecked() ? 1 : 0;
    v.autostart = m_pAutostart->isChecked();
    v.carouselInterval = m_pCarousel->text().toInt();
    v.alarmTop = m_pOnTop->isChecked() ? 1 : 0;
    v.alarmAudio = m_pAlarmAudio->currentIndex();
    // For the other choices the path read earlier stays in the result, so switching from the
    // custom sound to a built-in one does not lose it.
    if (v.alarmAudio == ALARM_AUDIO_CUSTOM)
        v.alarmAudioPath = m_pAlarmPath->text().toUtf8().toStdString();
    v.alarmPopOut = m_pPopup->isChecked() ? 1 : 0;
    v.directConnectIPC = m_pDirect->isChecked() ? 1 : 0;
    v.showType = m_pQuality->isChecked() ? 0 : 1;
    v.showStreamInfo = m_pStreamInfo->isChecked() ? 1 : 0;
    v.smoothMode = m_pSmooth->currentIndex();
    return v;
}

// Returns true only after the settings are stored. The checks come first, so a refused entry
// changes neither the database nor the context.
bool CLocalCfgDlg::OnOK()
{
    bool drivesChecked = false;
    LocalSettingsValues after = FromDialog(&drivesChecked);
    if (!drivesChecked) {
        ShowPromptBox(this, L"900160", L"Please select a disk first.", nullptr, nullptr, BOX_OK);
        return false;
    }
    // The limit counts UTF-8 bytes, not characters: 100 Chinese characters usually take 300 bytes.
    // The length matters only for the custom choice, as otherwise the path was not taken from the
    // field.
    if (after.alarmAudio == ALARM_AUDIO_CUSTOM && after.alarmAudioPath.size() > ALARM_AUDIO_PATH_MAX_BYTES) {
        ShowPromptBox(this, L"990001", L"The path is too long.", nullptr, nullptr, BOX_OK);
        return false;
    }
    CClientContext *context = CClientContext::Get();
    LocalSettingsEffects effects;
    std::string executable = GetProgramDirectory() + "/" + GetProgramName();
    // The context is touched only after this succeeds, so running parts of the client do not pick
    // up settings that failed to be stored.
    if (!WriteLocalSettings(context->DB(), m_Read, after, executable, &effects))
        return false;
    context->currentRecordDrive.Set(QString::fromStdString(effects.recordDrive));
    if (effects.reconnectAll)
        context->bLocalSettingsChanged = 1;
    if (effects.smoothModeChanged) {
        context->nSmoothMode = after.smoothMode;
        if (g_SmoothModeApplier)
            g_SmoothModeApplier(after.smoothMode);
    }
    return true;
}

// Answering anything but Yes leaves the box as clicked and stores nothing yet; the new state is
// then saved by the OK button or dropped by Cancel.
void CLocalCfgDlg::OnRebootBox(QCheckBox *)
{
    if (ShowPromptBox(this, L"900161", L"The change will take effect after ORV rebooted. Reboot now?", L"600121",
                      L"Warning", BOX_YES_NO) != BOX_ANSWER_YES)
        return;
    // Yes ends the program whether or not the settings could be stored.
    OnOK();
    ClientDebugPrint(1, "the local settings end the program for a new start");
    RequestProgramEnd(0);
}

void CLocalCfgDlg::OnAlarmAudio(int index)
{
    bool custom = index == ALARM_AUDIO_CUSTOM;
    m_pAlarmPath->setEnabled(custom);
    m_pBrowse->setEnabled(custom);
}

void CLocalCfgDlg::OnBrowse()
{
    // An empty result means no file was chosen, and the path already in the field is kept.
    QString path = ChooseFile(this, false, "Audio Files (*.wav)", QString());
    if (!path.isEmpty())
        m_pAlarmPath->setText(path);
}

} // namespace clientui
