/*
 * A report-style list on top of QTreeWidget: rows are top-level items, and columns can be inserted
 * or removed at a given position. ReportItem keeps a second copy of the texts beside the cell data
 * Qt stores; SetItemText() writes both, and Sort() compares the copy. ReportDelegate paints the
 * cells itself from the item roles and from the list's own state, such as the clicked column, the
 * check box switch and the picture lists. Columns have to exist before rows, as InsertItem()
 * refuses to work without them. Mouse, key and tool tip events become check changes, signals and
 * tips.
 */
#include "CReportCtrl.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "ControlRules.h"

namespace clientui {

namespace {

const int kFormatRole = Qt::UserRole + 10;   // a header cell's alignment
// Index into m_SmallImages for the icon in column 0; unset or negative means no icon.
const int kSmallImageRole = Qt::UserRole + 11;
// Index into m_ColumnImages, drawn in the column that SetImageColumn() names.
const int kCellImageRole = Qt::UserRole + 12;
const int kSmallIconSize = 24;
// What a cell holds, moved with it when columns come and go.
const int kCellRoles[] = {Qt::DisplayRole,    Qt::TextAlignmentRole, Qt::CheckStateRole, Qt::BackgroundRole,
                          Qt::ToolTipRole,    kFormatRole,           kSmallImageRole,    kCellImageRole};

// Copies just the roles in kCellRoles, so a new role has to be added there or it stays behind when
// columns shift. A role unset in the source arrives as an invalid QVariant and is thereby unset in
// the target too.
void CopyCell(QTreeWidgetItem *item, int from, int to)
{
    for (int role : kCellRoles)
        item->setData(to, role, item->data(from, role));
}

// Invalid values make paint() see no check box and no picture, since it tests isValid() before
// using either.
void ClearCell(QTreeWidgetItem *item, int column)
{
    for (int role : kCellRoles)
        item->setData(column, role, QVariant());
}
const int kTextIndent = 4;

} // namespace

// One row's record: a copy of every cell's text (one entry more than there are
// columns: the row's tool tip), the caller's value and a second tool tip.
class CReportCtrl::ReportItem : public QTreeWidgetItem {
public:
    // With 6 columns there are 7 entries: 0 to 5 for the cells and 6 for the tool tip.
    explicit ReportItem(int columns) : texts(columns + 1) {}
    QStringList texts;
    quintptr userData = 0;
    // Shown in place of the row's tool tip while the mouse is over column 1.
    QString note;
};

// Draws every cell of a row: the row's background, the check box and icon in
// column 0, the focus cell, the image column's pictures and the cut texts.
class ReportDelegate : public QStyledItemDelegate {
public:
    explicit ReportDelegate(CReportCtrl *list) : QStyledItemDelegate(list), m_pList(list) {}

    // The width is Qt's own. The height comes from the list and is the same for each row, which
    // uniform row heights depend on.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(m_pList->RowHeight());
        return size;
    }

    // Works from left to right: the text area starts as the whole cell, and the check box and the
    // icon each push its left edge on. With a cell at 0 and a 16 pixel box, the box covers 2 to
    // 17, the icon 19 to 42, and the text begins at 44 plus the indent, so at 48.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int column = index.column();
        const bool selected = option.state & QStyle::State_Selected;
        QRect cell = option.rect;
        // The font and pen set below must not leak into the next cell, which is drawn with the
        // same painter.
        painter->save();
        painter->fillRect(cell, selected ? QColor(REPORT_SELECTED_RGB) : option.palette.color(QPalette::Base));
        // The focus cell follows the column clicked last, not Qt's current column, and shows up in
        // selected rows only.
        if (selected && m_pList->m_nClickedColumn == column && m_pList->DrawsFocusCell(column)) {
            painter->fillRect(cell, QColor(REPORT_FOCUS_CELL_RGB));
            QStyleOptionFocusRect focus;
            focus.rect = cell.adjusted(0, 0, -1, -1);
            focus.state = QStyle::State_KeyboardFocusChange;
            m_pList->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_pList);
        }
        QRect text = cell;
        if (column == 0) {
            QVariant check = index.data(Qt::CheckStateRole);
            if (m_pList->m_bCheckboxes && check.isValid()) {
                QStyleOptionViewItem box(option);
                int side = m_pList->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_pList);
                box.rect = QRect(cell.left() + 2, cell.top() + (cell.height() - side) / 2, side, side);
                box.state = QStyle::State_Enabled |
                            (check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
                m_pList->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, m_pList);
                text.setLeft(box.rect.right() + 2);
            }
            QVariant image = index.data(kSmallImageRole);
            // An index outside the picture list draws nothing and leaves the text area where it
            // is.
            if (image.isValid() && image.toInt() >= 0 && image.toInt() < m_pList->m_SmallImages.size()) {
                QRect icon(text.left(), cell.top() + (cell.height() - kSmallIconSize) / 2, kSmallIconSize,
                           kSmallIconSize);
                painter->drawPixmap(icon, m_pList->m_SmallImages[image.toInt()]);
                text.setLeft(icon.right() + 2);
            }
        }
        // The image column shows pictures alone: a text stored there is not drawn, though it still
        // counts for sorting.
        if (column == m_pList->m_nImageColumn) {
            QVariant image = index.data(kCellImageRole);
            int size = m_pList->m_nImageSize;
            if (image.isValid() && image.toInt() >= 0 && image.toInt() < m_pList->m_ColumnImages.size())
                painter->drawPixmap(QRect(text.left() + 2, cell.top() + (cell.height() - size) / 2, size, size),
                                    m_pList->m_ColumnImages[image.toInt()]);
        } else {
            text.setLeft(text.left() + kTextIndent);
            // Alignment belongs to the column, so it is read from the header cell where
            // InsertColumn() stored it. Right is tested before centre, and a format with neither
            // flag is drawn left.
            int format = m_pList->headerItem()->data(column, kFormatRole).toInt();
            Qt::Alignment align = (format & Qt::AlignRight)     ? Qt::AlignRight
                                  : (format & Qt::AlignHCenter) ? Qt::AlignHCenter
                                                                : Qt::AlignLeft;
            QFontMetrics metrics(m_pList->font());
            // Cut to what is left after box, icon and indent, not to the full column width.
            QString shown = CReportCtrl::MakeShortString(metrics, index.data(Qt::DisplayRole).toString(),
                                                         text.width());
            painter->setFont(m_pList->font());
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(text, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
        }
        painter->restore();
    }

    // The list toggles its check boxes itself, on the press.
    bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        return false;
    }

private:
    CReportCtrl *m_pList;
};

CReportCtrl::CReportCtrl(QWidget *parent) : QTreeWidget(parent)
{
    // A QTreeWidget starts out with one column; without this the first InsertColumn() would leave
    // a second, unnamed one beside it.
    setColumnCount(0);
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view does not take ownership of a delegate; the parent passed to it here frees it
    // together with the list.
    setItemDelegate(new ReportDelegate(this));
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    // Keeps the last column at the width given to InsertColumn().
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, &CReportCtrl::OnHeaderClicked);
}

CReportCtrl::~CReportCtrl() = default;

// Returns null for a row out of range and for an item that is not a ReportItem, so callers have to
// test the result.
CReportCtrl::ReportItem *CReportCtrl::Row(int row) const
{
    if (!IsValidIndex(row))
        return nullptr;
    return dynamic_cast<ReportItem *>(topLevelItem(row));
}

// Makes the text copies anew from the cells after the columns have changed, so that entry c
// belongs to column c again. The last entry, the row's tool tip, starts empty, which is why
// columns are set up before tool tips.
void CReportCtrl::RebuildTexts()
{
    int columns = GetColumnCount();
    for (int i = 0; i < GetItemCount(); i++) {
        ReportItem *item = Row(i);
        if (!item)
            continue;
        item->texts = QStringList();
        for (int c = 0; c < columns; c++)
            item->texts << item->text(c);
        item->texts << QString();
    }
}

// Returns the position used, or -1 for a negative index. An index past the end appends: 9 with 3
// columns becomes 3. Cells, header and widths from the position onwards move one to the right.
int CReportCtrl::InsertColumn(int index, const QString &heading, int format, int width)
{
    int count = GetColumnCount();
    if (index < 0)
        return -1;
    if (index > count)
        index = count;
    // The count grows first, so that the last column has somewhere to move to.
    setColumnCount(count + 1);
    std::vector<QTreeWidgetItem *> cells = {headerItem()};
    for (int i = 0; i < GetItemCount(); i++)
        cells.push_back(topLevelItem(i));
    for (QTreeWidgetItem *item : cells) {
        // Runs from the right, or a cell would be overwritten before it is copied. With 3 columns
        // and index 1, 2 goes to 3, then 1 to 2, and column 1 is cleared.
        for (int c = count; c > index; c--)
            CopyCell(item, c - 1, c);
        ClearCell(item, index);
    }
    for (int c = count; c > index; c--)
        setColumnWidth(c, columnWidth(c - 1));
    headerItem()->setText(index, heading);
    // Kept apart from the header's own alignment, which also carries a vertical flag; paint()
    // reads this one for the rows.
    headerItem()->setData(index, kFormatRole, format);
    headerItem()->setTextAlignment(index, (format & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    setColumnWidth(index, width);
    RebuildTexts();
    return index;
}

// The reverse of InsertColumn(): later columns move one to the left, and the last one, now a
// duplicate, is cut off.
bool CReportCtrl::DeleteColumn(int index)
{
    int count = GetColumnCount();
    if (index < 0 || index >= count)
        return false;
    std::vector<QTreeWidgetItem *> cells = {headerItem()};
    for (int i = 0; i < GetItemCount(); i++)
        cells.push_back(topLevelItem(i));
    // Runs from the left here. With 4 columns and index 1, 2 goes to 1 and then 3 to 2, so no
    // source is lost early.
    for (QTreeWidgetItem *item : cells)
        for (int c = index; c < count - 1; c++)
            CopyCell(item, c + 1, c);
    for (int c = index; c < count - 1; c++)
        setColumnWidth(c, columnWidth(c + 1));
    // Shrinks last, because the copies and widths above still read the final column.
    setColumnCount(count - 1);
    RebuildTexts();
    return true;
}

// The rows themselves stay; their cells are blanked first, while the count still tells how many
// there are.
bool CReportCtrl::DeleteAllColumns()
{
    int count = GetColumnCount();
    for (int i = 0; i < GetItemCount(); i++)
        for (int c = 0; c < count; c++)
            ClearCell(topLevelItem(i), c);
    setColumnCount(0);
    // No column matches -1, so the next header click starts ascending.
    m_nSortColumn = -1;
    m_bSortAscending = true;
    header()->setSortIndicatorShown(false);
    m_nImageColumn = -1;
    RebuildTexts();
    return true;
}

int CReportCtrl::GetColumnCount() const
{
    return columnCount();
}

// The text is taken only while the list has no rows; otherwise the call changes nothing and
// returns the row count. Set it before filling the list.
int CReportCtrl::SetEmptyText(const QString &text)
{
    if (GetItemCount() > 0)
        return GetItemCount();
    m_EmptyText = text;
    viewport()->update();
    return 1;
}

// Uniform heights are measured once, so a new layout is needed for the change to show.
void CReportCtrl::SetExtraRowHeight(int pixels)
{
    m_nExtraRowHeight = pixels;
    doItemsLayout();
}

// For example, a font height of 16 with leading 0 and 8 extra pixels gives rows of 24. The
// delegate's sizeHint() uses this value.
int CReportCtrl::RowHeight() const
{
    QFontMetrics metrics(font());
    return m_nExtraRowHeight + metrics.height() + metrics.leading();
}

void CReportCtrl::SetImageColumn(int column, const QList<QPixmap> &images, int size)
{
    m_nImageColumn = column;
    m_ColumnImages = images;
    m_nImageSize = size;
    viewport()->update();
}

// Returns the row used, or -1 when there are no columns. A negative or too large index appends:
// with 3 rows, -1 and 9 both become 3.
int CReportCtrl::InsertItem(int index, const QString &text, int image)
{
    if (GetColumnCount() == 0)
        return -1;
    int count = GetItemCount();
    if (index < 0 || index > count)
        index = count;
    // The item is filled before it goes into the tree, so the view meets it complete. From the
    // insertion on the tree owns it.
    ReportItem *item = new ReportItem(GetColumnCount());
    item->texts[0] = text;
    item->setText(0, text);
    if (image >= 0)
        item->setData(0, kSmallImageRole, image);
    if (m_bCheckboxes)
        item->setCheckState(0, Qt::Unchecked);
    insertTopLevelItem(index, item);
    return index;
}

bool CReportCtrl::SetItemText(int row, int column, const QString &text)
{
    if (!IsValidIndex(row) || column < 0 || column >= GetColumnCount())
        return false;
    QTreeWidgetItem *item = topLevelItem(row);
    item->setText(column, text);
    ReportItem *record = dynamic_cast<ReportItem *>(item);
    // The last entry is the tool tip and must not be taken for a cell, hence the size minus 1.
    if (record && column < record->texts.size() - 1)
        record->texts[column] = text;
    return true;
}

QString CReportCtrl::GetItemText(int row, int column) const
{
    if (!IsValidIndex(row) || column < 0 || column >= GetColumnCount())
        return QString();
    return topLevelItem(row)->text(column);
}

bool CReportCtrl::SetItemData(int row, quintptr value)
{
    if (ReportItem *item = Row(row))
        item->userData = value;
    return true;
}

quintptr CReportCtrl::GetItemData(int row) const
{
    ReportItem *item = Row(row);
    return item ? item->userData : 0;
}

bool CReportCtrl::SetItemToolTip(int row, const QString &text)
{
    if (ReportItem *item = Row(row))
        item->texts.last() = text;
    return true;
}

// An empty text leaves the earlier note in place, and a longer one is cut to 63 characters.
void CReportCtrl::SetItemNote(int row, const QString &text)
{
    ReportItem *item = Row(row);
    if (item && !text.isEmpty())
        item->note = text.left(63);
}

bool CReportCtrl::SetItemImage(int row, int column, int image)
{
    if (!IsValidIndex(row) || column < 0 || column >= GetColumnCount())
        return false;
    topLevelItem(row)->setData(column, kCellImageRole, image);
    return true;
}

bool CReportCtrl::DeleteItem(int row)
{
    if (!IsValidIndex(row))
        return false;
    // Taking an item out hands its ownership back, so it has to be deleted here.
    delete takeTopLevelItem(row);
    return true;
}

bool CReportCtrl::DeleteAllItems()
{
    clear();
    return true;
}

bool CReportCtrl::IsItemSelected(int row) const
{
    return IsValidIndex(row) && topLevelItem(row)->isSelected();
}

void CReportCtrl::SetItemSelected(int row, bool selected)
{
    if (IsValidIndex(row))
        topLevelItem(row)->setSelected(selected);
}

void CReportCtrl::SetFullRowSelect(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

int CReportCtrl::GetSelectedCount() const
{
    int n = 0;
    for (int i = 0; i < GetItemCount(); i++)
        if (topLevelItem(i)->isSelected())
            n++;
    return n;
}

// Made for loops that feed the result back in, starting from -1. With rows 2 and 5 selected, -1
// gives 2, 2 gives 5, and 5 gives -1, the end.
int CReportCtrl::GetNextSelectedItem(int after) const
{
    for (int i = after < 0 ? 0 : after + 1; i < GetItemCount(); i++)
        if (topLevelItem(i)->isSelected())
            return i;
    return -1;
}

// Turning the boxes off hides them but keeps the stored states, so earlier ticks return when they
// are turned on again. Rows without a state start unticked.
void CReportCtrl::SetCheckboxes(bool on)
{
    m_bCheckboxes = on;
    for (int i = 0; i < GetItemCount(); i++) {
        QTreeWidgetItem *item = topLevelItem(i);
        if (on && !item->data(0, Qt::CheckStateRole).isValid())
            item->setCheckState(0, Qt::Unchecked);
    }
    viewport()->update();
}

bool CReportCtrl::GetCheck(int row) const
{
    return IsValidIndex(row) && topLevelItem(row)->checkState(0) == Qt::Checked;
}

void CReportCtrl::SetCheck(int row, bool checked)
{
    if (IsValidIndex(row))
        topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

QString CReportCtrl::ToolTipText(int row, int column) const
{
    ReportItem *item = Row(row);
    if (!item)
        return QString();
    return column == 1 ? item->note : item->texts.last();
}

// The cutting is done by the clientcore function, which gets the font just as a callback that
// measures a string in pixels.
QString CReportCtrl::MakeShortString(const QFontMetrics &metrics, const QString &text, int width)
{
    return clientcore::MakeShortString(text, width,
                                       [&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
}

void CReportCtrl::SortByText(int column, bool ascending)
{
    Sort(column, ascending, (int)clientcore::ReportSortKind::Text);
}

void CReportCtrl::SortByAddressOrNumber(int column, bool ascending, bool number)
{
    Sort(column, ascending,
         (int)(number ? clientcore::ReportSortKind::Number : clientcore::ReportSortKind::Address));
}

// Takes the rows out of the tree, sorts the pointers and puts them back. The items live on
// throughout, so pointers to them stay good, but selection and current row belong to the view and
// have to be carried over by hand. A column out of range changes nothing.
void CReportCtrl::Sort(int column, bool ascending, int kind)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    RowsAboutToMove();
    QTreeWidgetItem *current = currentItem();
    std::vector<QTreeWidgetItem *> rows;
    std::vector<QTreeWidgetItem *> selected;
    // Selection is read before the item is taken, because an item outside the tree reports itself
    // as not selected.
    while (topLevelItemCount() > 0) {
        QTreeWidgetItem *item = topLevelItem(0);
        if (item->isSelected())
            selected.push_back(item);
        rows.push_back(takeTopLevelItem(0));
    }
    // Yields null for an item without a record or without an entry for the column; the comparison
    // receives that null.
    auto cell = [column](QTreeWidgetItem *item) -> const QString * {
        ReportItem *record = dynamic_cast<ReportItem *>(item);
        return record && column < record->texts.size() ? &record->texts[column] : nullptr;
    };
    // Stable, so rows that compare equal keep the order they had before.
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return clientcore::CompareReportCells(cell(a), cell(b), (clientcore::ReportSortKind)kind, ascending) < 0;
    });
    for (QTreeWidgetItem *item : rows)
        addTopLevelItem(item);
    // Has to wait until the rows are back, since setSelected() does nothing on an item outside a
    // tree.
    for (QTreeWidgetItem *item : selected)
        item->setSelected(true);
    // NoUpdate moves the current row without changing the selection just restored.
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    RowsMoved();
}

// A click on the sorted column turns the direction round, a click on another starts ascending. The
// direction is worked out first because Sort() overwrites both fields it depends on.
void CReportCtrl::OnHeaderClicked(int column)
{
    bool ascending = column == m_nSortColumn ? !m_bSortAscending : true;
    if (column == m_nIpColumn)
        SortByAddressOrNumber(column, ascending, false);
    else if (column == m_nNumberColumn)
        SortByAddressOrNumber(column, ascending, true);
    else
        SortByText(column, ascending);
    emit Sorted(ascending, column);
}

// Notes the clicked column before the base class handles the press, so that the repaint already
// finds the new focus cell. A press beside the rows sets -1.
void CReportCtrl::mousePressEvent(QMouseEvent *event)
{
    QModelIndex index = indexAt(event->position().toPoint());
    m_nClickedColumn = index.isValid() ? index.column() : -1;
    // A left press anywhere in the row toggles its box, not just one on the box itself.
    if (index.isValid() && event->button() == Qt::LeftButton && m_bCheckboxes)
        PressCheck(index.row());
    if (index.isValid()) {
        QRect cell = visualRect(index);
        // Repaints the full width of the row, because the focus cell may have moved from one
        // column to another.
        viewport()->update(QRect(0, cell.top(), viewport()->width(), cell.height()));
    }
    QTreeWidget::mousePressEvent(event);
}

void CReportCtrl::PressCheck(int row)
{
    SetCheck(row, !GetCheck(row));
}

// Delete, Ctrl+A and typed characters end here; keys without text, such as the arrows, go on to
// the base class for navigation.
void CReportCtrl::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        int n = GetSelectedCount();
        if (n > 0)
            emit DeleteKeyPressed(n);
        return;
    }
    bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && event->key() == Qt::Key_A) {
        if (selectionMode() != QAbstractItemView::SingleSelection)
            selectAll();
        return;
    }
    QString text = event->text();
    if (!ctrl && !text.isEmpty()) {
        // The second argument tells a held key from a fresh one: 2 for an automatic repeat, 1
        // otherwise.
        for (QChar c : text)
            emit CharTyped(c.unicode(), event->isAutoRepeat() ? 2u : 1u, event->nativeScanCode());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// Tool tips are answered here from the row's record and cut to 79 characters; an empty text or a
// spot without a row hides an open tip.
bool CReportCtrl::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        QHelpEvent *help = static_cast<QHelpEvent *>(event);
        QModelIndex index = indexAt(help->pos());
        QString text = index.isValid() ? ToolTipText(index.row(), index.column()) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text.left(79), viewport());
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

void CReportCtrl::paintEvent(QPaintEvent *event)
{
    QTreeWidget::paintEvent(event);
    // Drawn after the base class, whose painting would otherwise cover it, and 8 pixels below the
    // top edge.
    if (GetItemCount() == 0 && !m_EmptyText.isEmpty()) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop, m_EmptyText);
    }
}

} // namespace clientui
