/*
 * Exports a camera's recordings for a chosen time span to a folder, next to a few helpers for
 * messages, picker text and the folder setting. OnBackup checks the span and folder, StartExport
 * hands the job to m_Export, and a one-second timer then polls it through OnTimer until it ends.
 * The inputs are locked while the export runs, and closing the dialog during that time asks first
 * and cancels the export. Result codes double as message ids, so they go straight to
 * ShowDownloadMessage.
 */
#include "RcdExportDlg.h"

#include <string.h>

#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>

#include "CMySQLConfig.h"
#include "ShellHooks.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

// Gives the English text used beside the translation id in ShowDownloadMessage. An id without its
// own entry reads as a plain failure.
const wchar_t *DownloadMessageText(int id)
{
    switch (id) {
    case 300005: return L"Download directory error!";
    case 300012: return L"Please select one file.";
    case 600023: return L"End date must occur after start date!";
    case 600040: return L"Fail! No data to backup...";
    case 600041: return L"Path Error!";
    case 600044: return L"DataBase Error!";
    case 680008: return L"Success!";
    case 680009: return L"Fail!";
    default: return L"Fail!";
    }
}

void ShowDownloadMessage(QWidget *parent, int id)
{
    const std::wstring textId = std::to_wstring(id);
    ShowPromptBox(parent, textId.c_str(), DownloadMessageText(id), nullptr, nullptr, BOX_OK);
}

// Every field is zero-padded, so 9:07 in the morning becomes "09:07:00" and two such texts compare
// in time order.
std::string PickerText(const QDateEdit *date, const QTimeEdit *time)
{
    return QDateTime(date->date(), time->time()).toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

QString ReadDownloadFolderSetting(CMySQLConfig *localDb)
{
    // Starting from zeros makes the result an empty string when there is no database.
    char value[256] = {0};
    if (localDb)
        localDb->DBGetParam("MFtpDLDir", value);
    return QString::fromUtf8(value);
}

// Cancelling the folder choice keeps both the folder and the edit text, and the unchanged folder
// is then saved again. The folder pointer must not be null; the database may be.
void BrowseDownloadFolder(QWidget *parent, CMySQLConfig *localDb, QString *folder, QLineEdit *edit)
{
    QString chosen = ChooseFolder(parent, Prompt(L"600039", L"Please select a folder"));
    if (!chosen.isEmpty()) {
        *folder = chosen;
        edit->setText(chosen);
    }
    if (localDb)
        localDb->DBSetParam("MFtpDLDir", folder->toUtf8().constData());
}

RcdExportDlg::RcdExportDlg(int serverId, int ipcId, CRecordDownload &queue, CMySQLConfig *localDb, QWidget *parent)
    : QDialog(parent), m_nServerId(serverId), m_nIpcID(ipcId), m_pLocalDb(localDb), m_Export(queue)
{
    setWindowTitle("Backup Setting");
    QGridLayout *grid = new QGridLayout(this);
    m_pStartDate = new QDateEdit(this);
    SetCtrlId(m_pStartDate, IDC_EXPORT_START_DATE);
    m_pStartTime = new QTimeEdit(this);
    SetCtrlId(m_pStartTime, IDC_EXPORT_START_TIME);
    m_pEndDate = new QDateEdit(this);
    SetCtrlId(m_pEndDate, IDC_EXPORT_END_DATE);
    m_pEndTime = new QTimeEdit(this);
    SetCtrlId(m_pEndTime, IDC_EXPORT_END_TIME);
    m_pDir = new QLineEdit(this);
    SetCtrlId(m_pDir, IDC_EXPORT_DIR);
    m_pBrowse = MakeCtrl<QPushButton>(this, IDC_EXPORT_BROWSE, "...");
    m_pBackup = MakeCtrl<QPushButton>(this, IDC_EXPORT_BACKUP, "Backup");
    m_pProgress = new QProgressBar(this);
    SetCtrlId(m_pProgress, IDC_EXPORT_PROGRESS);
    m_pProgress->setRange(0, 100);
    grid->addWidget(new QLabel("Start Time:", this), 0, 0);
    grid->addWidget(m_pStartDate, 0, 1);
    grid->addWidget(m_pStartTime, 0, 2);
    grid->addWidget(new QLabel("End Time:", this), 1, 0);
    grid->addWidget(m_pEndDate, 1, 1);
    grid->addWidget(m_pEndTime, 1, 2);
    grid->addWidget(new QLabel("Save Dir:", this), 2, 0);
    grid->addWidget(m_pDir, 2, 1);
    grid->addWidget(m_pBrowse, 2, 2);
    grid->addWidget(m_pProgress, 3, 0, 1, 2);
    grid->addWidget(m_pBackup, 3, 2);
    for (QDateEdit *d : {m_pStartDate, m_pEndDate}) {
        d->setDisplayFormat("yyyy-MM-dd");
        d->setMinimumDate(QDate(1900, 1, 1));
    }
    for (QTimeEdit *t : {m_pStartTime, m_pEndTime})
        t->setDisplayFormat("HH:mm:ss");
    m_Timer.setInterval(1000);
    connect(&m_Timer, &QTimer::timeout, this, &RcdExportDlg::OnTimer);
    connect(m_pBrowse, &QPushButton::clicked, this, &RcdExportDlg::OnBrowse);
    connect(m_pBackup, &QPushButton::clicked, this, &RcdExportDlg::OnBackup);
    OnInitDialog();
}

RcdExportDlg::~RcdExportDlg()
{
    m_Timer.stop();
}

void RcdExportDlg::OnInitDialog()
{
    TranslateWindow(this, L"FILEEXPORTDLG");
    m_pDir->setFont(AppFont());
    m_szFolder = ReadDownloadFolderSetting(m_pLocalDb);
    m_pDir->setText(m_szFolder);
    // The path cannot be typed; it changes only through the browse button, which keeps m_szFolder
    // and the field equal.
    m_pDir->setEnabled(false);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    // The span starts three days back but stays within the current month: day 10 gives 7, day 4
    // gives 1, and day 3 also gives 1.
    m_pStartDate->setDate(today.day() >= 4 ? today.addDays(-3) : QDate(today.year(), today.month(), 1));
    m_pEndDate->setDate(today);
    m_pStartTime->setTime(now.time());
    m_pEndTime->setTime(now.time());
}

std::string RcdExportDlg::StartText() const
{
    return PickerText(m_pStartDate, m_pStartTime);
}

std::string RcdExportDlg::EndText() const
{
    return PickerText(m_pEndDate, m_pEndTime);
}

void RcdExportDlg::OnBrowse()
{
    BrowseDownloadFolder(this, m_pLocalDb, &m_szFolder, m_pDir);
}

void RcdExportDlg::OnBackup()
{
    // A nonzero result is the id of the message to show, and nothing is started.
    int rc = CRecordExport::CheckSpan(StartText(), EndText(), m_szFolder.toStdString());
    if (rc != 0) {
        ShowDownloadMessage(this, rc);
        return;
    }
    StartExport(m_nIpcID);
}

// Returns 0 once the export is running, otherwise the message id it has already shown. On failure
// the controls stay enabled and the timer stays off.
int RcdExportDlg::StartExport(int ipcId)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    int rc = m_Export.StartExport(m_nServerId, ipcId, StartText(), EndText());
    // Override cursors form a stack, so this one is removed before either path continues; the
    // message box then shows the normal cursor.
    QGuiApplication::restoreOverrideCursor();
    if (rc != 0) {
        ShowDownloadMessage(this, rc);
        return rc;
    }
    EnableControls(false);
    m_pProgress->setValue(0);
    m_Timer.start();
    return 0;
}

void RcdExportDlg::OnTimer()
{
    int progress = 0;
    // Zero means still running. Any other value ends the export and names the message, including
    // 680008 for success.
    const int end = m_Export.Tick(&progress);
    m_pProgress->setValue(progress);
    if (end == 0)
        return;
    // Stopped before the message appears, because the box runs its own event loop in which the
    // timer would fire again.
    m_Timer.stop();
    EnableControls(true);
    ShowDownloadMessage(this, end);
}

// Returns whether the dialog may close. Answering no leaves the export and its timer running;
// answering yes stops the timer before cancelling, so no further tick reaches the cancelled
// export.
bool RcdExportDlg::OnClose()
{
    if (!m_Export.Running())
        return true;
    if (ShowPromptBox(this, L"610013", L"Are you sure to cancel downloading?", L"600121", L"Warning", BOX_YES_NO) !=
        BOX_ANSWER_YES)
        return false;
    m_Timer.stop();
    m_Export.Cancel();
    EnableControls(true);
    return true;
}

// Qt sends both the Escape key and the window's close button through reject, so neither can skip
// the question.
void RcdExportDlg::reject()
{
    if (OnClose())
        QDialog::reject();
}

void RcdExportDlg::EnableControls(bool on)
{
    // The folder field is left out because it stays disabled even when no export is running.
    for (QWidget *w : std::initializer_list<QWidget *>{m_pStartDate, m_pStartTime, m_pEndDate, m_pEndTime, m_pBrowse,
                                                       m_pBackup})
        w->setEnabled(on);
}

} // namespace clientui
