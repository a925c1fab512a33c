// A page or dialog of the main window that later work brings: it shows what
// it stands for and which work brings it, and records every call the frame
// and the view make on it ("PositionControls", "NotifyDeviceChange 5 7"), so
// the frame's routing is tested before the page exists.
#ifndef DESKVIEW_CPAGEPLACEHOLDER_H
#define DESKVIEW_CPAGEPLACEHOLDER_H

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace deskview {

class CPagePlaceholder : public QWidget {
    Q_OBJECT

public:
    CPagePlaceholder(const QString &what, const QString &broughtBy, QWidget *parent = nullptr);

    // Every call so far, oldest first; Take empties the list.
    const QStringList &Calls() const { return m_Calls; }
    QStringList Take();
    int Count(const QString &call) const { return m_Calls.count(call); }

protected:
    // A page that is built takes the place of the text.
    void ShowInstead(QWidget *page);
    void Record(const QString &call);
    void Record(const char *name, int a) { Record(QString("%1 %2").arg(name).arg(a)); }
    void Record(const char *name, int a, int b) { Record(QString("%1 %2 %3").arg(name).arg(a).arg(b)); }

private:
    QLabel *m_pText = nullptr;
    QStringList m_Calls;
};

// A page with the device tree (groups, their servers, the servers' cameras):
// the tree changes the frame sends it. Names are not recorded, ids are.
class CTreePagePlaceholder : public CPagePlaceholder {
    Q_OBJECT

public:
    using CPagePlaceholder::CPagePlaceholder;
    void AddGroupToTree(int groupId, const QString &) { Record("AddGroupToTree", groupId); }
    void RenameGroupInTree(int groupId, const QString &) { Record("RenameGroupInTree", groupId); }
    void DeleteGroupFromTree(int groupId) { Record("DeleteGroupFromTree", groupId); }
    void AddServerToTree(int groupId, int serverId, const QString &) { Record("AddServerToTree", groupId, serverId); }
    void RenameServerInTree(int serverId, const QString &) { Record("RenameServerInTree", serverId); }
    void DeleteServerFromTree(int groupId, int serverId) { Record("DeleteServerFromTree", groupId, serverId); }
    void MoveServerInTree(int serverId, int oldGroupId, int newGroupId)
    {
        Record(QString("MoveServerInTree %1 %2 %3").arg(serverId).arg(oldGroupId).arg(newGroupId));
    }
    void AddCameraToTree(int serverId, int channelId, int image)
    {
        Record(QString("AddCameraToTree %1 %2 %3").arg(serverId).arg(channelId).arg(image));
    }
    void DeleteCameraFromTree(int channelId) { Record("DeleteCameraFromTree", channelId); }
};

} // namespace deskview

#endif
