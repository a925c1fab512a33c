/*
 * Builds the map's button bar from a table and turns clicks into calls on the viewer that owns it.
 * Each click passes its command number to OnCommand, which gathers the rights for the shown map
 * when the command edits or deletes, lets MapToolbarCommandCheck judge it, and calls the viewer
 * only on a Run result. Until m_pOwnerDlg is set, clicks do nothing.
 */
#include "CMapToolbar.h"

#include <QStyle>

#include "CClientContext.h"
#include "CMainFrame.h"
#include "CMapStatic.h"
#include "CMapViewDlg.h"
#include "CmsUsers.h"
#include "QmLogRow.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

namespace clientui {

using namespace clientcore;

namespace {

// The order here is the order on the bar. A new entry also needs a case in OnCommand's last
// switch, and a place in its rights test if it changes the map.
const struct {
    int command;
    QStyle::StandardPixmap picture;
    bool separatorAfter;
} kButtons[] = {
    {MAP_TB_EDIT, QStyle::SP_FileDialogDetailedView, false},
    {MAP_TB_DELETE_MAP, QStyle::SP_TrashIcon, true},
    {MAP_TB_ZOOM_IN, QStyle::SP_ArrowUp, false},
    {MAP_TB_ZOOM_OUT, QStyle::SP_ArrowDown, false},
    {MAP_TB_ACTUAL_SIZE, QStyle::SP_BrowserReload, true},
    {MAP_TB_DELETE_ICON, QStyle::SP_DialogDiscardButton, false},
};

} // namespace

CMapToolbar::CMapToolbar(QWidget *parent) : QToolBar(parent)
{
    setIconSize(QSize(18, 15));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Needed for the palette's Window colour below to be painted behind the buttons.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(42, 44, 46));
    setPalette(p);
    for (const auto &b : kButtons) {
        QAction *action = addAction(style()->standardIcon(b.picture), QString());
        SetCtrlId(action, b.command);
        // The tips live in the language files only.
        std::wstring tip = std::to_wstring(b.command + 800000);
        // The prompt id is the command plus 800000, so a command 100 would look up 800100;
        // changing a command number therefore changes which tip is found.
        action->setToolTip(Prompt(tip.c_str(), L""));
        // Copied so that the lambda holds the number itself and not the loop's reference.
        const int command = b.command;
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        if (b.separatorAfter)
            addSeparator();
    }
}

// Separators are actions too and are skipped. An unknown command gives NULL.
QAction *CMapToolbar::Action(int command) const
{
    for (QAction *action : actions())
        if (!action->isSeparator() && CtrlIdOf(action) == static_cast<unsigned>(command))
            return action;
    return nullptr;
}

void CMapToolbar::OnCommand(int command)
{
    if (!m_pOwnerDlg)
        return;
    CMapViewDlg &view = *m_pOwnerDlg;
    CMapStatic &canvas = view.Canvas();
    // Filled only for the three commands that change something; the zoom commands are judged with
    // the default values and cost no rights lookup.
    MapIconRights rights;
    if (command == MAP_TB_EDIT || command == MAP_TB_DELETE_MAP || command == MAP_TB_DELETE_ICON) {
        CClientContext *context = CClientContext::Get();
        const int cms = context ? context->nCmsUserAuthority.load() : CMS_AUTHORITY_RESTRICTED;
        const bool locked = context && context->bMapLocked.load() == 1;
        rights = canvas.Positions().Rights(canvas.m_bGroupMap != 0, canvas.m_nMapID, locked, cms);
    }
    // The log row is written before the result is looked at, so it does not depend on the command
    // being run.
    const MapToolbarStep step = MapToolbarCommandCheck(command, rights);
    if (step.logRow)
        view.LogMapChange(LOG_FUN_DELETE_MAP);
    switch (step.check) {
    case MapToolbarCheck::Run:
        break;
    case MapToolbarCheck::ClientRefused:
        // The refusal is already decided, so the return value is not used.
        CheckCmsUserRight(this);
        return;
    case MapToolbarCheck::Locked:
        ShowPromptBox(this, L"900096", L"The map is locked!", nullptr, nullptr, BOX_OK);
        return;
    case MapToolbarCheck::ServerOffline:
        ShowPromptBox(this, L"900109", L"Fail! Connect server error...", nullptr, nullptr, BOX_OK);
        return;
    case MapToolbarCheck::AccountRefused:
        // The authority is meaningful only if the account was read; otherwise 2 is passed in its
        // place.
        CheckUserRight(rights.accountRead ? rights.accountAuthority : 2, this);
        return;
    case MapToolbarCheck::Silent:
        return;
    }
    switch (command) {
    case MAP_TB_EDIT:
        view.EditMap();
        break;
    case MAP_TB_DELETE_MAP:
        view.DeleteMap();
        break;
    case MAP_TB_ZOOM_IN:
        view.ZoomIn();
        break;
    case MAP_TB_ZOOM_OUT:
        view.ZoomOut();
        break;
    case MAP_TB_ACTUAL_SIZE:
        view.ZoomActualSize();
        break;
    case MAP_TB_DELETE_ICON:
        view.DeleteSelectedIcon();
        break;
    }
}

} // namespace clientui
