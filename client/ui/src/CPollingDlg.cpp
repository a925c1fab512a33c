/*
 * Creates or edits a carousel plan: its name, interval, enabled state and the cameras ticked in a
 * tree. The constructor builds the tree, loads the plan if m_nEditId is above 0, and only then
 * connects the tree's signals. Two flags steer the ticking: m_bPropagating makes OnItemChanged
 * ignore the changes it causes itself, and m_bBoxToggled tells a click on a box from one on a
 * label. OnOK collects the input and hands it to m_Plans, whose result decides whether the dialog
 * closes.
 */
#include "CPollingDlg.h"

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "CMainFrame.h"
#include "LiveTreeIcons.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

enum { KIND_GROUP = 0, KIND_SERVER = 1, KIND_CAMERA = 2 };

QTreeWidgetItem *MakeItem(QTreeWidgetItem *parent, int kind, int id, const std::string &text, int icon)
{
    QTreeWidgetItem *item = new QTreeWidgetItem(parent);
    item->setText(0, QString::fromUtf8(text.c_str()));
    item->setIcon(0, QIcon(LiveTreeIcon(icon)));
    item->setData(0, CAROUSEL_KIND_ROLE, kind);
    item->setData(0, CAROUSEL_ID_ROLE, id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A tree item shows a box only once it has a check state, so the unchecked state is set
    // explicitly.
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

} // namespace

CPollingDlg::CPollingDlg(CMainFrame &frame, int editId, QWidget *parent)
    : QDialog(parent), m_Frame(frame), m_Plans(frame.LocalDB()), m_nEditId(editId), m_pTree(new QTreeWidget(this)),
      m_pEnable(MakeCtrl<QCheckBox>(this, IDC_CAROUSEL_ENABLE, "Enable")), m_pName(new QLineEdit(this)),
      m_pInterval(new QLineEdit(this)), m_pSpin(new QSpinBox(this))
{
    setWindowTitle("Carousel Setup");
    SetCtrlId(m_pTree, IDC_CAROUSEL_TREE);
    SetCtrlId(m_pName, IDC_CAROUSEL_NAME);
    SetCtrlId(m_pInterval, IDC_CAROUSEL_INTERVAL);
    SetCtrlId(m_pSpin, IDC_CAROUSEL_SPIN);
    QGridLayout *grid = new QGridLayout(this);
    grid->addWidget(m_pTree, 0, 0, 1, 3);
    grid->addWidget(m_pEnable, 1, 0, 1, 3);
    grid->addWidget(MakeCtrl<QLabel>(this, 1250, "Name   :"), 2, 0);
    grid->addWidget(m_pName, 2, 1, 1, 2);
    grid->addWidget(MakeCtrl<QLabel>(this, 1247, "Interval:"), 3, 0);
    grid->addWidget(m_pInterval, 3, 1);
    grid->addWidget(m_pSpin, 3, 2);
    QPushButton *ok = MakeCtrl<QPushButton>(this, 1, "OK");
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    grid->addLayout(ButtonRow({ok, cancel}), 4, 0, 1, 3);
    connect(ok, &QPushButton::clicked, this, &CPollingDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_pTree->setHeaderHidden(true);
    m_pTree->setIconSize(QSize(20, 20));

    TranslateWindow(this, L"CAROUSELSETUPDLG");
    m_pInterval->setText(QString::number(CAROUSEL_DEFAULT_INTERVAL));
    // The up-down control writes into its buddy field.
    m_pSpin->setRange(CAROUSEL_MIN_INTERVAL, CAROUSEL_SPIN_MAX);
    m_pSpin->setValue(CAROUSEL_DEFAULT_INTERVAL);
    m_pSpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_pSpin->setMaximumWidth(20);
    connect(m_pSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int value) { m_pInterval->setText(QString::number(value)); });
    // The limit counts UTF-16 units, while toStdString in OnOK gives UTF-8: an é is one unit here
    // but two bytes there, so a name that fits the field can be longer in bytes.
    m_pName->setMaxLength(CAROUSEL_NAME_CHARS);

    BuildTree();
    if (m_nEditId > 0) {
        CarouselRow plan = {};
        // If the plan cannot be read, the fields keep the defaults set above.
        if (m_Plans.Get(m_nEditId, &plan)) {
            m_pName->setText(QString::fromUtf8(plan.MCarouselName));
            m_pInterval->setText(QString::asprintf("%d", plan.MInterval));
            m_pEnable->setChecked(plan.MIsDefault == 1);
            m_bPropagating = true;
            // Only camera boxes are ticked; server and group boxes stay clear even when all their
            // cameras belong to the plan. An id without a camera item is skipped.
            for (int id : SplitCarouselIds(plan.MNvrIpcIDList))
                if (QTreeWidgetItem *item = CameraItem(id))
                    item->setCheckState(0, Qt::Checked);
            m_bPropagating = false;
        }
    }
    // Connected after the tree is filled, because creating items fires itemChanged too. That would
    // leave m_bBoxToggled set, and the first click on a label would be taken for one on a box and
    // do nothing.
    connect(m_pTree, &QTreeWidget::itemChanged, this, &CPollingDlg::OnItemChanged);
    connect(m_pTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // A click on the box has changed it already (itemChanged comes first).
        if (m_bBoxToggled) {
            m_bBoxToggled = false;
            return;
        }
        OnLabelClick(item);
    });
}

void CPollingDlg::BuildTree()
{
    for (const CarouselTreeGroup &g : CarouselSetupTree(m_Frame)) {
        QTreeWidgetItem *group = MakeItem(m_pTree->invisibleRootItem(), KIND_GROUP, g.groupId, g.name, IMAGE_GROUP);
        for (const CarouselTreeServer &s : g.servers) {
            QTreeWidgetItem *server = MakeItem(group, KIND_SERVER, s.serverId, s.name, IMAGE_SERVER);
            for (const CarouselTreeCamera &c : s.cameras)
                MakeItem(server, KIND_CAMERA, c.channelId, c.name, c.image);
        }
    }
    m_pTree->expandAll();
}

QTreeWidgetItem *CPollingDlg::CameraItem(int channelId) const
{
    // The kind is compared as well as the id, so a server numbered 5 is not taken for camera 5.
    // The first match in tree order wins.
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if ((*it)->data(0, CAROUSEL_KIND_ROLE).toInt() == KIND_CAMERA &&
            (*it)->data(0, CAROUSEL_ID_ROLE).toInt() == channelId)
            return *it;
    return nullptr;
}

std::vector<int> CPollingDlg::CheckedChannels() const
{
    std::vector<int> ids;
    // A tick on a group or server adds nothing by itself; it counts through the states
    // OnItemChanged has given the cameras below it.
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if ((*it)->data(0, CAROUSEL_KIND_ROLE).toInt() == KIND_CAMERA && (*it)->checkState(0) == Qt::Checked)
            ids.push_back((*it)->data(0, CAROUSEL_ID_ROLE).toInt());
    return ids;
}

void CPollingDlg::OnItemChanged(QTreeWidgetItem *item)
{
    if (m_bPropagating)
        return;
    m_bBoxToggled = true;
    // An item with children gives them the state it changes to.
    m_bPropagating = true;
    // Each child that changes fires itemChanged again at once, and m_bPropagating turns those
    // nested calls away, so the recursion alone reaches the deeper levels. Ticking a group ticks
    // its servers and then their cameras. The state spreads only downwards: clearing one camera
    // leaves its server ticked.
    std::function<void(QTreeWidgetItem *)> follow = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < parent->childCount(); i++) {
            parent->child(i)->setCheckState(0, item->checkState(0));
            follow(parent->child(i));
        }
    };
    follow(item);
    m_bPropagating = false;
}

void CPollingDlg::OnLabelClick(QTreeWidgetItem *item)
{
    if (!item)
        return;
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // The line above has run OnItemChanged, which set the flag, but this click has already been
    // delivered. Left set, the flag would swallow the next click on a label.
    m_bBoxToggled = false;
}

void CPollingDlg::mousePressEvent(QMouseEvent *event)
{
    // Presses that a child widget handles do not arrive here, so OnOK may pass on an interval that
    // was not normalised by this method.
    QDialog::mousePressEvent(event);
    m_pInterval->setText(QString::fromStdString(NormaliseCarouselInterval(m_pInterval->text().toStdString())));
}

void CPollingDlg::OnOK()
{
    WaitCursor wait;
    CarouselPlanInput in;
    in.editId = m_nEditId;
    in.name = m_pName->text().toStdString();
    in.interval = m_pInterval->text().toStdString();
    in.enable = m_pEnable->isChecked();
    in.channels = CheckedChannels();
    // Only Ok closes the dialog; after the other results it stays open with the entries kept, so
    // the user can correct them.
    switch (m_Plans.Store(in)) {
    case CarouselPlanCheck::Ok:
        accept();
        return;
    case CarouselPlanCheck::Missing:
        ShowPromptBox(this, L"680000", L"Input infomation error!", L"600121", L"Warning", BOX_OK);
        return;
    case CarouselPlanCheck::Duplicate:
        ShowPromptBox(this, L"600126", L"Carousel name already exists!", L"600121", L"Warnning", BOX_OK);
        return;
    case CarouselPlanCheck::NameTooLong:
        ShowTextBox(this, "", "The name is too long.", QString(), BOX_OK);
        return;
    case CarouselPlanCheck::TooManyIds:
        // Never stored with cameras left out.
        ShowTextBox(this, "", "Too many cameras for one plan: choose fewer.", QString(), BOX_OK);
        return;
    case CarouselPlanCheck::Failed:
        ShowTextBox(this, "", "The plan could not be stored.", QString(), BOX_OK);
        return;
    }
}

} // namespace clientui
