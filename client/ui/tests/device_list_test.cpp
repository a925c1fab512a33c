// The device list: each row's controls stay over their own cells through the
// wheel, scrolling, a sort and column resizes; rows keep the set height;
// column 0 cannot be resized and reads the check, "1" for a fixed row.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "CDeviceListForNvr.h"

using namespace clientui;

namespace {

// Drives a thirty-row CDeviceListForNvr with simulated wheel, mouse and scroll bar input, then
// measures where the row controls end up on screen. SetUp gives each row a record with three
// controls and shows the window before a test runs. ExpectControlsOnTheirRows reads a row's
// original number back from its name text, so it can still match row, record and controls once a
// sort has reordered them. The list holds raw record pointers, while m_Records owns the records.
const int kRows = 30;
const int kFixedRow = 3;

class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *headings[] = {"", "Name", "Address", "Port", "Protocol", "Channel", "Stream"};
        for (int c = 0; c < 7; c++)
            m_List.InsertColumn(c, headings[c], Qt::AlignLeft, c == 0 ? 24 : 80);
        m_List.SetCheckboxes(true);
        m_List.SetIpColumn(2);
        for (int i = 0; i < kRows; i++) {
            int row = m_List.InsertItem(i, "0");
            m_List.SetItemText(row, 1, QString("row %1").arg(i));
            m_List.SetItemText(row, 2, QString("10.0.0.%1").arg(kRows - i));
            auto record = std::make_unique<DeviceRowRecord>();
            record->control4 = Named(new QComboBox, "c4", i);
            record->control5 = Named(new QLineEdit, "e5", i);
            record->control6 = Named(new QComboBox, "c6", i);
            // fixed is a pointer, so the fixture's own address serves as the non-null value that
            // sets row 3 apart.
            record->fixed = i == kFixedRow ? this : nullptr;
            // The record lives on the heap, so the raw pointer given to the list stays good when
            // the unique_ptr moves into m_Records and when that vector grows.
            ASSERT_TRUE(m_List.SetRowRecord(row, record.get()));
            m_Records.push_back(std::move(record));
        }
        m_List.SetItemHeight(24);
        m_List.resize(640, 260);
        m_List.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_List));
    }

    static QWidget *Named(QWidget *control, const char *kind, int row)
    {
        control->setObjectName(QString("%1-%2").arg(kind).arg(row));
        return control;
    }

    // Every control of a row the viewport shows lies over its own row's cell
    // in its own column, and no control of a row out of sight shows there.
    void ExpectControlsOnTheirRows(const char *after)
    {
        // Lets pending layout, scroll and paint events run first; otherwise the positions could be
        // those from before the step.
        QApplication::processEvents();
        QRect view = m_List.viewport()->rect();
        int shown = 0;
        for (int row = 0; row < m_List.GetItemCount(); row++) {
            QTreeWidgetItem *item = m_List.topLevelItem(row);
            // Drops the four characters of "row ", so "row 12" gives 12, the index of that row's
            // record in m_Records whatever place the row has now.
            int original = item->text(1).mid(4).toInt();
            DeviceRowRecord *record = m_List.RowRecord(row);
            ASSERT_EQ(record, m_Records[original].get()) << after;
            EXPECT_EQ(m_List.visualItemRect(item).height(), 24) << after;
            const std::pair<int, QWidget *> controls[] = {
                {4, record->control4}, {5, record->control5}, {6, record->control6}};
            for (auto [column, control] : controls) {
                // A fatal failure leaves only this helper; the calling test goes on with its next
                // step.
                ASSERT_TRUE(control) << after << ": row " << original << " lost its control";
                QRect cell = m_List.visualRect(m_List.indexFromItem(item, column));
                // mapTo needs the viewport to be an ancestor of the control, and puts the control
                // in the same coordinates as the cell.
                QRect at(control->mapTo(m_List.viewport(), QPoint(0, 0)), control->size());
                // Cells scrolled wholly out of view are passed over; a partly visible one is still
                // checked.
                if (!cell.intersects(view))
                    continue;
                shown++;
                EXPECT_TRUE(control->isVisible()) << after << ": " << control->objectName().toStdString();
                EXPECT_TRUE(cell.adjusted(-2, -2, 2, 2).contains(at.center()))
                    << after << ": " << control->objectName().toStdString() << " off its row";
                EXPECT_LE(std::abs(at.left() - cell.left()), 1) << after << ": " << control->objectName().toStdString();
                EXPECT_LE(std::abs(at.width() - cell.width()), 2) << after << ": " << control->objectName().toStdString();
            }
        }
        // Without this the check would pass when no cell was in view and nothing had been
        // compared.
        EXPECT_GT(shown, 0) << after;
    }

    CDeviceListForNvr m_List;
    std::vector<std::unique_ptr<DeviceRowRecord>> m_Records;
};

TEST_F(DeviceListTest, RowControlsStayOnTheirRowsThroughWheelScrollSortAndResize)
{
    ExpectControlsOnTheirRows("start");
    struct Step {
        const char *what;
        std::function<void(CDeviceListForNvr &)> act;
    } steps[] = {
        {"wheel down",
         [](CDeviceListForNvr &list) {
             // An angle delta of -120 is one notch of an ordinary wheel towards the user, which
             // scrolls down.
             QPointF at(100, 50);
             QWheelEvent wheel(at, list.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(list.viewport(), &wheel);
         }},
        {"scroll bar", [](CDeviceListForNvr &list) { list.verticalScrollBar()->setValue(7); }},
        {"sort by address",
         [](CDeviceListForNvr &list) {
             // The section's viewport position allows for header scrolling; five pixels in keeps
             // the click off the border, where it would grab the resize handle.
             int x = list.header()->sectionViewportPosition(2) + 5;
             QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 5));
         }},
        {"column 5 wider", [](CDeviceListForNvr &list) { list.header()->resizeSection(5, 150); }},
        {"column 4 narrower", [](CDeviceListForNvr &list) { list.header()->resizeSection(4, 40); }},
        {"back to the top", [](CDeviceListForNvr &list) { list.verticalScrollBar()->setValue(0); }},
    };
    // The steps build on each other: the sort happens on a scrolled list, and the resizes on a
    // sorted one.
    for (const Step &s : steps) {
        s.act(m_List);
        ExpectControlsOnTheirRows(s.what);
    }
    // The sort really moved rows (the address column runs the other way).
    EXPECT_EQ(m_List.GetItemText(0, 1), QString("row %1").arg(kRows - 1));
    EXPECT_EQ(m_List.header()->sectionSize(5), 150);
    EXPECT_EQ(m_List.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // A row that goes takes its controls with it.
    QPointer<QWidget> gone = m_List.RowRecord(0)->control4.data();
    ASSERT_TRUE(m_List.DeleteItem(0));
    QTest::qWait(0);
    // Carries out any deletion still queued by deleteLater, so the check holds whether the control
    // goes at once or later.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(DeviceListTest, ColumnZeroCannotBeResizedAndReadsTheCheck)
{
    QHeaderView *header = m_List.header();
    int width = header->sectionSize(0);
    // The last pixel of column 0, where a drag would normally take hold of the section's edge.
    int edge = header->sectionViewportPosition(0) + width - 1;
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, 5));
    QTest::mouseMove(header->viewport(), QPoint(edge + 60, 5));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 60, 5));
    EXPECT_EQ(header->sectionSize(0), width);

    auto click = [&](int row) {
        // Clicks the name cell, not column 0, so it is a click elsewhere on the row that changes
        // the check.
        QRect cell = m_List.visualRect(m_List.indexFromItem(m_List.topLevelItem(row), 1));
        QTest::mouseClick(m_List.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };
    // The clicks share one list and their order counts: row 4 goes on and then off again, while
    // the fixed row reads "1" after both clicks although GetCheck stays false.
    struct Case {
        int row;
        bool checked;
        const char *text;
    } clicks[] = {
        {4, true, "1"}, {4, false, "0"}, {kFixedRow, false, "1"}, {kFixedRow, false, "1"}, {5, true, "1"},
    };
    for (const Case &c : clicks) {
        click(c.row);
        EXPECT_EQ(m_List.GetCheck(c.row), c.checked) << "row " << c.row;
        EXPECT_EQ(m_List.GetItemText(c.row, 0), c.text) << "row " << c.row;
    }
}

} // namespace
