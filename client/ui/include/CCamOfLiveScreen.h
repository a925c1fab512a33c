// "Add camera to view": which cameras one live screen shows, chosen in one
// go. The tree of groups, servers and cameras at the left, the chosen list at
// the right; OK applies the changes to the screen, Cancel drops them. At most
// the screen's pane count of cameras is chosen.
//
// UI thread only; modal, owned by the screen it edits.
#ifndef CLIENTUI_CCAMOFLIVESCREEN_H
#define CLIENTUI_CCAMOFLIVESCREEN_H

#include <vector>

#include <QDialog>

#include "LiveScreens.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace clientui {

class CLiveForMultiScreen;
class CReportCtrl;

#define IDC_LIVE_CAM_TREE 906
#define IDC_LIVE_CAM_LIST 1239
#define IDC_LIVE_CAM_ADD 941
#define IDC_LIVE_CAM_ADD_ALL 1236
#define IDC_LIVE_CAM_REMOVE 1237
#define IDC_LIVE_CAM_REMOVE_ALL 1238
#define IDC_LIVE_CAM_NOTE 1109

class CCamOfLiveScreen : public QDialog {
    Q_OBJECT

public:
    CCamOfLiveScreen(CLiveForMultiScreen &screen, QWidget *parent);

    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void accept() override;

    QTreeWidget *Tree() const { return m_pTree; }
    CReportCtrl *List() const { return m_pList; }
    QLabel *Note() const { return m_pNote; }
    const clientcore::CLiveScreenCamChoice &Choice() const { return m_Choice; }
    // The tree item of a camera, group or server (NULL when not in the tree).
    QTreeWidgetItem *CameraItem(int channelId) const;
    QTreeWidgetItem *ServerItem(int serverId) const;
    QTreeWidgetItem *GroupItem(int groupId) const;

private:
    void BuildTree();
    void FillList();
    void Relabel(int channelId);

    CLiveForMultiScreen &m_Screen;
    clientcore::CLiveScreenCamChoice m_Choice;
    std::vector<clientcore::LiveScreenTreeGroup> m_Groups;
    QTreeWidget *m_pTree = nullptr;
    CReportCtrl *m_pList = nullptr;
    QLabel *m_pNote = nullptr;
};

} // namespace clientui

#endif
