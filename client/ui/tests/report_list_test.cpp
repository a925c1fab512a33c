// The report list: header clicks sort and say so (101), Delete (102) and
// typed characters (103) reach the owner, rows keep their records through
// column changes, rows without one sort as empty, and the configuration list
// never draws the focus cell in its check column.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include "CConfigList.h"
#include "CReportCtrl.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

QStringList Column(const CReportCtrl &list, int column)
{
    QStringList cells;
    for (int i = 0; i < list.GetItemCount(); i++)
        cells << list.GetItemText(i, column);
    return cells;
}

// Three rows that set the sorts apart: by number or address 9 comes before 10, by text after it;
// the capital C shows whether case counts; and its n/a and x can't be read as an address or a
// number.
void Fill(CReportCtrl &list)
{
    list.InsertColumn(0, "Name");
    list.InsertColumn(1, "Address");
    list.InsertColumn(2, "Count");
    const char *rows[][3] = {{"b", "10.0.0.10", "10"}, {"a", "10.0.0.9", "9"}, {"C", "n/a", "x"}};
    for (auto &r : rows) {
        int row = list.InsertItem(list.GetItemCount(), r[0]);
        list.SetItemText(row, 1, r[1]);
        list.SetItemText(row, 2, r[2]);
    }
    list.SetIpColumn(1);
    list.SetNumberColumn(2);
}

TEST(ReportList, HeaderClicksSortAndTellTheOwner)
{
    CReportCtrl list;
    Fill(list);
    list.resize(400, 200);
    list.show();
    QSignalSpy sorted(&list, &CReportCtrl::Sorted);
    // The clicks build on each other, as the direction depends on the click before. In column 0
    // ascending, C after b means that case is ignored; by character code the capital would come
    // first.
    struct Click {
        int column;
        bool ascending;
        QStringList names;
    } clicks[] = {
        {1, true, {"a", "b", "C"}},    // 10.0.0.9 before 10.0.0.10, the unreadable last
        {1, false, {"b", "a", "C"}},   // the same column again reverses, the unreadable stays last
        {2, true, {"a", "b", "C"}},    // another column starts ascending: 9 before 10
        {0, true, {"a", "b", "C"}},
        {0, false, {"C", "b", "a"}},
    };
    for (const Click &c : clicks) {
        int x = list.header()->sectionViewportPosition(c.column) + 5;
        QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 5));
        EXPECT_EQ(c.names, Column(list, 0)) << c.column;
        ASSERT_FALSE(sorted.isEmpty());
        // Takes the notice off the spy, so that a click that sends none can't pass on an earlier
        // one's.
        QList<QVariant> notice = sorted.takeFirst();
        EXPECT_EQ(c.ascending, notice[0].toBool());
        EXPECT_EQ(c.column, notice[1].toInt());
        EXPECT_EQ(c.column, list.SortColumn());
    }
    list.SortByText(7, true);
    EXPECT_EQ(0, list.SortColumn()) << "a column outside the list is ignored";
    // A text column: "10" sorts before "9".
    list.SortByText(2, true);
    // SortByText() compares as text even in the column set as numeric: '1' comes before '9', and
    // digits before x.
    EXPECT_EQ((QStringList{"10", "9", "x"}), Column(list, 2));
}

TEST(ReportList, DeleteAndTypedCharactersReachTheOwner)
{
    CReportCtrl list;
    Fill(list);
    list.show();
    QSignalSpy deletes(&list, &CReportCtrl::DeleteKeyPressed);
    QSignalSpy chars(&list, &CReportCtrl::CharTyped);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(0, deletes.count()) << "nothing selected, nothing sent";
    list.SetItemSelected(1, true);
    list.setCurrentItem(list.topLevelItem(1));
    // Qt's item views normally take typed characters as a search that moves the current row. Here
    // they go to the owner, one signal each with the character code, and row 1 stays selected.
    QTest::keyClicks(&list, "ab");
    ASSERT_EQ(2, chars.count());
    EXPECT_EQ((unsigned)'a', chars[0][0].toUInt());
    EXPECT_EQ((unsigned)'b', chars[1][0].toUInt());
    EXPECT_EQ(1, list.GetNextSelectedItem(-1)) << "typing moves no selection";
    QTest::keyClick(&list, Qt::Key_Delete);
    ASSERT_EQ(1, deletes.count());
    EXPECT_EQ(1, deletes[0][0].toInt());
    // The key selects all three rows instead of being typed, so the character count stays at 2.
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(3, list.GetSelectedCount());
    EXPECT_EQ(2, chars.count()) << "Ctrl+A is no character";
}

TEST(ReportList, RowsKeepTheirRecords)
{
    CReportCtrl list;
    Fill(list);
    list.SetItemData(0, 42);
    list.SetItemToolTip(0, "tip");
    list.SetItemNote(0, QString(80, 'n'));
    EXPECT_EQ(42u, list.GetItemData(0));
    EXPECT_EQ(QString("tip"), list.ToolTipText(0, 0));
    EXPECT_EQ(63, list.ToolTipText(0, 1).size()) << "the note over column 1, at most 63 characters";
    list.SetItemNote(0, "");
    EXPECT_EQ(63, list.ToolTipText(0, 1).size()) << "an empty note keeps the old one";
    list.InsertColumn(1, "New");
    EXPECT_EQ(QString(), list.ToolTipText(0, 0)) << "a column change empties the tool tips";
    EXPECT_EQ(42u, list.GetItemData(0));
    // The new column went in at 1, so the address moved from 1 to 2. Texts and item data stay with
    // their rows through the change; the tool tips don't.
    EXPECT_EQ(QString("10.0.0.10"), list.GetItemText(0, 2));
    EXPECT_EQ(3, list.SetEmptyText("none")) << "with rows it changes nothing";
    EXPECT_EQ(QString(), list.EmptyText());
    EXPECT_FALSE(list.DeleteItem(3));
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(2, list.GetItemCount());
    list.DeleteAllItems();
    // Without rows the text is taken and the result is 1, where with three rows it was 3 and the
    // text stayed empty.
    EXPECT_EQ(1, list.SetEmptyText("none"));
    EXPECT_EQ(QString("none"), list.EmptyText());
}

TEST(ReportList, PlainRowsHaveNoRecordAndSortAsEmpty)
{
    CReportCtrl list;
    list.InsertColumn(0, "Name");
    list.InsertItem(0, "b");
    // Added through Qt and not through InsertItem(), so the row has no record: the 5 given to
    // SetItemData() is not kept and GetItemData() gives 0.
    QTreeWidgetItem *plain = new QTreeWidgetItem({"a"});
    list.addTopLevelItem(plain);
    list.SetItemData(1, 5);
    EXPECT_EQ(0u, list.GetItemData(1));
    // Descending, so the row with a text comes first and the one counted as empty last.
    list.SortByText(0, false);
    EXPECT_EQ((QStringList{"b", "a"}), Column(list, 0)) << "the plain row's text counts as empty";
}

TEST(ReportList, ChecksToggleOnThePressAndTheConfigListHasNoFocusInColumnZero)
{
    CConfigList list;
    list.SetCheckboxes(true);
    list.InsertColumn(0, "", Qt::AlignHCenter, 40);
    list.InsertColumn(1, "Drive", Qt::AlignHCenter, 100);
    list.SetItemText(list.InsertItem(0, ""), 1, "C:");
    list.resize(300, 200);
    list.show();
    QRect row = list.visualItemRect(list.topLevelItem(0));
    // x = 60 falls in column 1, which spans 40 to 139, and x = 10 in column 0. Both clicks toggle
    // the row's check, on and then off, so toggling doesn't depend on hitting column 0.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, row.center().y()));
    EXPECT_TRUE(list.GetCheck(0));
    EXPECT_EQ(1, list.ClickedColumn());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, row.center().y()));
    EXPECT_FALSE(list.GetCheck(0));
    EXPECT_FALSE(list.DrawsFocusCell(0));
    EXPECT_TRUE(list.DrawsFocusCell(1));
    CReportCtrl plain;
    EXPECT_TRUE(plain.DrawsFocusCell(0));
    plain.SetFocusColumnLimit(1);
    EXPECT_FALSE(plain.DrawsFocusCell(1));
}

TEST(ReportList, SelectedRowsArePaintedInTheirColour)
{
    CReportCtrl list;
    Fill(list);
    list.resize(400, 200);
    list.show();
    list.SetItemSelected(0, true);
    uitest::Pump();
    // Grabbing the viewport and not the list leaves out the header, so the rectangles from
    // visualItemRect() fit the image without an offset.
    QImage shot = list.viewport()->grab().toImage();
    QRect row = list.visualItemRect(list.topLevelItem(0));
    QRect other = list.visualItemRect(list.topLevelItem(1));
    EXPECT_EQ(QColor(132, 192, 252), shot.pixelColor(70, row.center().y()));
    EXPECT_NE(QColor(132, 192, 252), shot.pixelColor(70, other.center().y()));
}

} // namespace
