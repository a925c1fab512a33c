/*
 * Lets the user search a camera's recorded files by time span and type, then download, manage,
 * delete or locate the ones picked. The widgets hold only the choices: m_Page does the searching,
 * downloading and deleting and keeps the rows, which FillList copies into the list. Picking a
 * camera or pressing Search runs a new search, while a one-second timer asks m_Page whether the
 * list needs filling again. Selections travel back to m_Page as zero-based row indexes, so the
 * list and Rows() must stay in step.
 */
#include "CFileDownloadDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>

#include "CClientContext.h"
#include "CLanguage.h"
#include "CMySQLConfig.h"
#include "CReportCtrl.h"
#include "PlaybackTreeIcons.h"
#include "RcdExportDlg.h"
#include "ServerUsers.h"
#include "ShellHooks.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

QString StatusText(int status)
{
    switch (status) {
    case RF_DOWNLOADING: return Prompt(L"660007 ", L"Downloading");
    case RF_DOWNLOADED: return Prompt(L"660008 ", L"Downloaded");
    default: return Prompt(L"660006 ", L"No Download");
    }
}

} // namespace

// Without localDb the page works on the client context's database, so the context must exist by
// then. m_pLocalDb itself stays null in that case, and the folder helpers are handed that null.
CFileDownloadDlg::CFileDownloadDlg(int serverId, int ipcId, CRecordDownload &queue, CMySQLConfig *localDb,
                                   QWidget *parent)
    : QWidget(parent), m_pLocalDb(localDb),
      m_Page(serverId, ipcId, queue, localDb ? *localDb : CClientContext::Get()->DB())
{
    QGridLayout *grid = new QGridLayout(this);
    m_pTree = new QTreeWidget(this);
    SetCtrlId(m_pTree, IDC_RECFILE_TREE);
    m_pTree->setHeaderHidden(true);
    m_pTree->setIconSize(QSize(20, 20));
    m_pStartDate = new QDateEdit(this);
    SetCtrlId(m_pStartDate, IDC_RECFILE_START_DATE);
    m_pStartTime = new QTimeEdit(this);
    SetCtrlId(m_pStartTime, IDC_RECFILE_START_TIME);
    m_pEndDate = new QDateEdit(this);
    SetCtrlId(m_pEndDate, IDC_RECFILE_END_DATE);
    m_pEndTime = new QTimeEdit(this);
    SetCtrlId(m_pEndTime, IDC_RECFILE_END_TIME);
    m_pType = new QComboBox(this);
    SetCtrlId(m_pType, IDC_RECFILE_TYPE);
    QPushButton *search = MakeCtrl<QPushButton>(this, IDC_RECFILE_SEARCH, "Search");
    m_pDir = new QLineEdit(this);
    SetCtrlId(m_pDir, IDC_RECFILE_DIR);
    QPushButton *set = MakeCtrl<QPushButton>(this, IDC_RECFILE_SET, "Set");
    QPushButton *open = MakeCtrl<QPushButton>(this, IDC_RECFILE_OPEN, "Open");
    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, IDC_RECFILE_LIST);
    // Makes the list emit customContextMenuRequested on a right click; OnRClickList depends on it.
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pList->SetFullRowSelect(true);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(m_pTree, 0, 0, 4, 1);
    grid->addWidget(new QLabel("Start Time:", this), 0, 1);
    grid->addWidget(m_pStartDate, 0, 2);
    grid->addWidget(m_pStartTime, 0, 3);
    grid->addWidget(m_pType, 0, 4);
    grid->addWidget(search, 0, 5);
    grid->addWidget(new QLabel("End Time:", this), 1, 1);
    grid->addWidget(m_pEndDate, 1, 2);
    grid->addWidget(m_pEndTime, 1, 3);
    grid->addWidget(new QLabel("Download Dir:", this), 2, 1);
    grid->addWidget(m_pDir, 2, 2, 1, 2);
    grid->addWidget(set, 2, 4);
    grid->addWidget(open, 2, 5);
    grid->addWidget(m_pList, 3, 1, 1, 5);
    grid->setColumnStretch(3, 1);
    connect(search, &QPushButton::clicked, this, &CFileDownloadDlg::OnSearch);
    connect(set, &QPushButton::clicked, this, &CFileDownloadDlg::OnSetFolder);
    connect(open, &QPushButton::clicked, this, &CFileDownloadDlg::OnOpenFolder);
    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, &CFileDownloadDlg::OnTreeSelChanged);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CFileDownloadDlg::OnRClickList);
    m_Timer.setInterval(1000);
    connect(&m_Timer, &QTimer::timeout, this, &CFileDownloadDlg::OnTimer);
    // Last, as it fills the widgets made above and may run a search straight away.
    OnInitDialog();
}

CFileDownloadDlg::~CFileDownloadDlg()
{
    m_Timer.stop();
}

void CFileDownloadDlg::OnInitDialog()
{
    m_szFolder = ReadDownloadFolderSetting(m_pLocalDb);
    m_pDir->setText(m_szFolder);
    m_pDir->setEnabled(false);
    ApplyLanguage();
    m_pType->clear();
    // The order of the entries matters: the index, not the text, is passed to the searches, so 0
    // is all, 1 motion and 2 schedule. These differ from the MType values FillList reads.
    m_pType->addItem(Prompt(L"600200", L"All"));
    m_pType->addItem(Prompt(L"600202", L"Motion"));
    m_pType->addItem(Prompt(L"600203", L"Schedule"));
    m_pType->setCurrentIndex(0);
    for (QDateEdit *d : {m_pStartDate, m_pEndDate}) {
        d->setDisplayFormat("yyyy-MM-dd");
        d->setMinimumDate(QDate(1900, 1, 1));
        d->setDate(QDate::currentDate());
    }
    for (QTimeEdit *t : {m_pStartTime, m_pEndTime})
        t->setDisplayFormat("HH:mm:ss");
    // With today's date in both pickers, the default span is the whole current day, 00:00:00 to
    // 23:59:59.
    m_pStartTime->setTime(QTime(0, 0, 0));
    m_pEndTime->setTime(QTime(23, 59, 59));
    // Runs before the list has its columns, which works because LoadCameraTree blocks the tree's
    // signals: no selection can start a search yet. The search for the current camera is made
    // explicitly below, once the list is ready.
    LoadCameraTree();
    m_pList->DeleteAllColumns();
    m_pList->InsertColumn(0, Prompt(L"660000", L"Index"), Qt::AlignLeft, 50);
    m_pList->InsertColumn(1, Prompt(L"660001", L"File Name"), Qt::AlignLeft, 260);
    m_pList->InsertColumn(2, Prompt(L"660002", L"File Type"), Qt::AlignLeft, 70);
    m_pList->InsertColumn(3, Prompt(L"660003", L"Start Time"), Qt::AlignLeft, 125);
    m_pList->InsertColumn(4, Prompt(L"660004", L"Duration(s)"), Qt::AlignLeft, 90);
    m_pList->InsertColumn(5, Prompt(L"660005", L"Status"), Qt::AlignLeft, 70);
    m_pList->SetEmptyText(Prompt(L"600020", L"There are no items yet!"));
    if (m_Page.CurrentCamera() > 0)
        SearchRecordFiles(m_Page.CurrentCamera());
    m_Timer.start();
}

void CFileDownloadDlg::ApplyLanguage()
{
    TranslateWindow(this, L"RECFILEDOWNLOAD");
}

void CFileDownloadDlg::LoadCameraTree()
{
    // Selecting the current camera below would otherwise call OnTreeSelChanged and search at once.
    m_pTree->blockSignals(true);
    m_pTree->clear();
    if (m_Page.LoadCameras()) {
        // The server's item gets no Qt::UserRole data, which is how OnTreeSelChanged tells it from
        // a camera.
        QTreeWidgetItem *root = new QTreeWidgetItem(m_pTree, {QString::fromStdString(m_Page.ServerName())});
        root->setIcon(0, PlaybackTreeIcon(0));
        for (const RecordFileCamera &c : m_Page.Cameras()) {
            QTreeWidgetItem *item = new QTreeWidgetItem(root, {QString::fromStdString(c.name)});
            // The tree's pictures: 1 a camera whose channel is on, else 4.
            item->setIcon(0, PlaybackTreeIcon(c.channel.MStatus == 1 ? 1 : 4));
            item->setData(0, Qt::UserRole, c.channel.MNvrIpcID);
            if (c.channel.MNvrIpcID == m_Page.CurrentCamera())
                item->setSelected(true);
        }
        root->setExpanded(true);
    }
    m_pTree->setStyleSheet("QTreeWidget { background: rgb(229, 237, 240); }");
    m_pTree->blockSignals(false);
}

void CFileDownloadDlg::SearchRecordFiles(int ipcId)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_Page.SearchRecordFiles(ipcId, PickerText(m_pStartDate, m_pStartTime),
                             PickerText(m_pEndDate, m_pEndTime), m_pType->currentIndex());
    FillList();
    QGuiApplication::restoreOverrideCursor();
}

// Rebuilds the list from m_Page.Rows() rather than patching single rows, so it is called after
// whatever may change them: a search, a deletion or a tick that reports a change.
void CFileDownloadDlg::FillList()
{
    m_pList->DeleteAllItems();
    int index = 0;
    for (const RecordFileRow &r : m_Page.Rows()) {
        const RecordFileDBInfo &f = r.file;
        int row = m_pList->InsertItem(index, QString::number(index + 1));
        m_pList->SetItemText(row, 1, QString::fromUtf8(f.MFileName));
        m_pList->SetItemText(row, 2, f.MType == 2   ? Prompt(L"600202", L"Motion")
                                     : f.MType == 4 ? Prompt(L"600203", L"Schedule")
                                                    : QString());
        m_pList->SetItemText(row, 3, QString::fromUtf8(f.MStartDate));
        m_pList->SetItemText(row, 4, QString::number(f.MDuration));
        m_pList->SetItemText(row, 5, StatusText(r.status));
        // Stores the position in Rows() plus one, and Selected takes the one off again: the third
        // file carries 3 and comes back as index 2.
        m_pList->SetItemData(row, (quintptr)(index + 1));
        index++;
    }
}

void CFileDownloadDlg::OnSearch()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    int rc = m_Page.Search(PickerText(m_pStartDate, m_pStartTime),
                           PickerText(m_pEndDate, m_pEndTime), m_pType->currentIndex());
    // Restored before the message box, so the user does not answer it under a wait cursor.
    QGuiApplication::restoreOverrideCursor();
    // A refused span leaves the list as it was; another result code falls through and shows the
    // rows m_Page now has.
    if (rc == RF_MSG_SPAN) {
        ShowPromptBox(this, L"600023", L"Valid deadline is more less than start line!", nullptr, nullptr, BOX_OK);
        return;
    }
    FillList();
}

void CFileDownloadDlg::OnTreeSelChanged()
{
    QList<QTreeWidgetItem *> items = m_pTree->selectedItems();
    if (items.isEmpty() || !items[0]->data(0, Qt::UserRole).isValid())
        return;
    SearchRecordFiles(items[0]->data(0, Qt::UserRole).toInt());
}

std::vector<int> CFileDownloadDlg::Selected() const
{
    std::vector<int> out;
    // -1 starts the walk before the first row, and a negative answer ends it.
    for (int row = m_pList->GetNextSelectedItem(-1); row >= 0; row = m_pList->GetNextSelectedItem(row))
        out.push_back((int)m_pList->GetItemData(row) - 1);
    return out;
}

// Returns null with nothing selected, so no menu appears then. Otherwise the caller deletes the
// menu; the dialog, as its parent, would keep it until it is destroyed itself.
QMenu *CFileDownloadDlg::MakeMenu()
{
    std::vector<int> selected = Selected();
    if (selected.empty())
        return nullptr;
    RecordFileMenu state = m_Page.MenuFor(selected);
    QMenu *menu = new QMenu(this);
    auto add = [&](const char *text, int id, bool enabled) {
        QAction *a = menu->addAction(text, this, [this, id] { OnCommand(id); });
        SetCtrlId(a, id);
        a->setEnabled(enabled);
    };
    add("Download", ID_RECFILE_DOWNLOAD, state.download);
    add("Download Management", ID_RECFILE_MANAGE, state.manage);
    add("Delete File", ID_RECFILE_DELETE, true);
    menu->addSeparator();
    add("Locate File", ID_RECFILE_LOCATE, state.locate);
    CLanguage::TranslateMenu(menu, L"DOWNLOADFILE", nullptr);
    return menu;
}

void CFileDownloadDlg::OnRClickList(const QPoint &at)
{
    QMenu *menu = MakeMenu();
    if (!menu)
        return;
    // The position arrives in viewport coordinates, as item views report it. exec returns after
    // the menu has closed and the chosen command has run, so the menu can then be deleted.
    menu->exec(m_pList->viewport()->mapToGlobal(at));
    delete menu;
}

void CFileDownloadDlg::OnCommand(int id)
{
    // A tick can refill the list while the menu is open, so the selection is read afresh and may
    // be empty by now.
    const std::vector<int> selected = Selected();
    switch (id) {
    case ID_RECFILE_DOWNLOAD: {
        int rc = m_Page.Download(selected);
        if (rc == DL_MSG_DIR_ERROR)
            ShowPromptBox(this, L"300005", L"Download directory error!.", nullptr, nullptr, BOX_OK);
        else if (rc != 0)
            ShowDownloadMessage(this, rc);
        break;
    }
    case ID_RECFILE_MANAGE:
        if (m_Page.Manage(selected) != 0)
            ShowDownloadMessage(this, RF_MSG_SELECT);
        break;
    case ID_RECFILE_DELETE: {
        if (selected.empty()) {
            ShowDownloadMessage(this, RF_MSG_SELECT);
            break;
        }
        // Stays at viewer if ServerAuthority does not fill it in. Both rights are checked before
        // the question, so a user who lacks one is not asked to confirm.
        int authority = SERVER_AUTHORITY_VIEWER;
        m_Page.ServerAuthority(&authority);
        if (!CheckCmsUserRight(this) || !CheckUserRight(authority, this))
            break;
        if (ShowPromptBox(this, L"300010", L"Are you sure to delete the selected file(s)?", nullptr, nullptr,
                          BOX_YES_NO) != BOX_ANSWER_YES)
            break;
        m_Page.DeleteFiles(selected);
        // Needed at once: after a deletion the old item data may point at other rows or past the
        // end.
        FillList();
        break;
    }
    case ID_RECFILE_LOCATE: OnOpenFolder(); break;
    default: break;
    }
}

void CFileDownloadDlg::OnSetFolder()
{
    BrowseDownloadFolder(this, m_pLocalDb, &m_szFolder, m_pDir);
}

void CFileDownloadDlg::OnOpenFolder()
{
    // The folder comes from m_Page and not from m_szFolder, and is only posted to the context;
    // nothing is opened here.
    const std::string folder = m_Page.DownloadFolder();
    if (CClientContext *c = CClientContext::Get())
        c->folderToOpen.Set(QString::fromStdString(folder));
}

void CFileDownloadDlg::OnTimer()
{
    // Filling only on a reported change keeps the list from being rebuilt, and its selection lost,
    // every second.
    if (m_Page.Tick())
        FillList();
}

void CFileDownloadDlg::OnClose()
{
    // Stopped first, so no later tick can fill the list again after it was emptied.
    m_Timer.stop();
    m_pList->DeleteAllItems();
    m_pTree->clear();
}

void CFileDownloadDlg::closeEvent(QCloseEvent *event)
{
    OnClose();
    QWidget::closeEvent(event);
}

} // namespace clientui
