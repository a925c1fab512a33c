// The carousel plan set-up dialog ("Carousel Setup"): a name, an interval
// in seconds (5 to 120 by its arrows, more when typed), the enabled mark and
// a tree of every group's servers and cameras whose checked cameras make the
// plan, in tree order.
//
// UI thread only. Modal, opened by the plan list.
#ifndef CLIENTUI_CPOLLINGDLG_H
#define CLIENTUI_CPOLLINGDLG_H

#include <vector>

#include <QDialog>

#include "CarouselPlans.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

#define IDC_CAROUSEL_TREE 906
#define IDC_CAROUSEL_ENABLE 1119
#define IDC_CAROUSEL_NAME 1249
#define IDC_CAROUSEL_INTERVAL 1246
#define IDC_CAROUSEL_SPIN 1245

// The tree items' data roles: kind (0 group, 1 server, 2 camera) and id.
#define CAROUSEL_KIND_ROLE (Qt::UserRole + 1)
#define CAROUSEL_ID_ROLE (Qt::UserRole + 2)

class CPollingDlg : public QDialog {
    Q_OBJECT

public:
    // editId: the plan to edit, 0 for a new one.
    CPollingDlg(clientcore::CMainFrame &frame, int editId, QWidget *parent = nullptr);

    QTreeWidget *Tree() const { return m_pTree; }
    QLineEdit *NameField() const { return m_pName; }
    QLineEdit *IntervalField() const { return m_pInterval; }
    QSpinBox *Spin() const { return m_pSpin; }
    QCheckBox *EnableBox() const { return m_pEnable; }
    // The camera item of a channel, NULL when the tree has none.
    QTreeWidgetItem *CameraItem(int channelId) const;
    // The checked cameras' channels in tree order.
    std::vector<int> CheckedChannels() const;
    // A click on an item's label: its box and its children's flip.
    void OnLabelClick(QTreeWidgetItem *item);
    void OnOK();

protected:
    // A click on the background normalises the interval.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void BuildTree();
    void OnItemChanged(QTreeWidgetItem *item);

    clientcore::CMainFrame &m_Frame;
    clientcore::CCarouselPlans m_Plans;
    int m_nEditId;
    QTreeWidget *m_pTree;
    QCheckBox *m_pEnable;
    QLineEdit *m_pName;
    QLineEdit *m_pInterval;
    QSpinBox *m_pSpin;
    bool m_bBoxToggled = false;
    bool m_bPropagating = false;
};

} // namespace clientui

#endif
