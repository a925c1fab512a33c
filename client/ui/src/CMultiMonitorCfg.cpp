/*
 * Lets the user give each display a role and applies a pick at once. OnRoleChange saves all the
 * lists through m_pEdit, calls the relayout callback and refills the lists from the stored rows,
 * since one pick can affect what the others offer. OK therefore only closes the dialog, while
 * Cancel asks m_pEdit to take the changes back.
 */
#include "CMultiMonitorCfg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "UiCommon.h"
#include "WindowHelpers.h"
#include "screens.h"

using namespace clientcore;

namespace clientui {

namespace {

const int kListIds[MONITOR_ROLE_LISTS] = {IDC_MONITOR_LIST_1, IDC_MONITOR_LIST_2, IDC_MONITOR_LIST_3,
                                          IDC_MONITOR_LIST_4};

} // namespace

// A role outside the four named ones, including "no role", reads as "Unable".
QString MonitorRoleText(int role)
{
    switch (role) {
    case MONITOR_CONSOLE:
        return Prompt(L"100000", L"Main Console");
    case MONITOR_LIVE:
        return Prompt(L"210000", L"Live Screen");
    case MONITOR_FULL:
        return Prompt(L"210001", L"Full Screen");
    case MONITOR_ALARM:
        return Prompt(L"210002", L"Alarm Screen");
    default:
        return Prompt(L"210003", L"Unable");
    }
}

CMultiMonitorCfg::CMultiMonitorCfg(CMySQLConfig &db, std::function<void()> relayout, QWidget *parent)
    : QDialog(parent), m_Db(db), m_Relayout(std::move(relayout))
{
    SetCtrlId(this, 376);
    setWindowTitle("Multi Monitor");
    QVBoxLayout *rows = new QVBoxLayout(this);
    QGroupBox *box = new QGroupBox("Display List", this);
    SetCtrlId(box, 1182);
    QGridLayout *grid = new QGridLayout(box);
    for (int k = 0; k < MONITOR_ROLE_LISTS; k++) {
        grid->addWidget(MakeCtrl<QLabel>(box, 1183 + k, QString("DISPLAY%1:").arg(k + 1)), k, 0);
        m_pLists[k] = new QComboBox(box);
        SetCtrlId(m_pLists[k], kListIds[k]);
        grid->addWidget(m_pLists[k], k, 1);
        // activated comes only from the user's choice, so refilling the lists in code does not
        // trigger another save.
        connect(m_pLists[k], QOverload<int>::of(&QComboBox::activated), this, &CMultiMonitorCfg::OnRoleChange);
    }
    rows->addWidget(box);
    QPushButton *ok = MakeCtrl<QPushButton>(this, 1, "OK");
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    rows->addLayout(ButtonRow({ok, cancel}));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CMultiMonitorCfg::reject);

    // The number of displays is read once, so refills keep using the count found at opening.
    m_nMonitors = GetMonitorCount();
    m_pEdit = std::make_unique<CMonitorRolesEdit>(m_Db);
    FillRoleLists();
    TranslateWindow(this, L"MULTIMONITORDLG");
}

CMultiMonitorCfg::~CMultiMonitorCfg() = default;

void CMultiMonitorCfg::FillRoleLists()
{
    const auto lists = MonitorRoleLists(m_nMonitors, ReadRoleRows(m_Db));
    for (int k = 0; k < MONITOR_ROLE_LISTS; k++) {
        QComboBox *combo = m_pLists[k];
        QSignalBlocker quiet(combo);
        combo->clear();
        for (int role : lists[k].roles)
            combo->addItem(MonitorRoleText(role), role);
        // findData gives -1 when the selected role is not in the list, which leaves the box
        // without a selection.
        combo->setCurrentIndex(combo->findData(lists[k].selected));
        combo->setEnabled(lists[k].enabled);
    }
}

void CMultiMonitorCfg::SaveRoles()
{
    std::array<int, MONITOR_ROLE_LISTS> choices;
    for (int k = 0; k < MONITOR_ROLE_LISTS; k++) {
        QComboBox *combo = m_pLists[k];
        // A list without a selection saves its first role, and an empty list saves kNoSelection.
        // With two roles and index -1, the role at index 0 is stored.
        const int at = combo->currentIndex() < 0 ? 0 : combo->currentIndex();
        choices[k] = combo->count() > 0 ? combo->itemData(at).toInt() : MonitorRoleList::kNoSelection;
    }
    m_pEdit->Save(choices);
    if (m_Relayout)
        m_Relayout();
}

void CMultiMonitorCfg::OnRoleChange()
{
    SaveRoles();
    FillRoleLists();
}

void CMultiMonitorCfg::reject()
{
    // Cancel runs whether or not a callback is set; the windows are laid out again only when it
    // returns true.
    if (m_pEdit->Cancel() && m_Relayout)
        m_Relayout();
    QDialog::reject();
}

} // namespace clientui
