// The client's own controls driven as a user would: the skinned button's
// width and colours, the link label, the input edits typed, pasted, dropped
// and middle-clicked, the slider's jump, the calendar's bold days and its
// hiding, the sheet's titles and tab colours, the drag tree and the menu.
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "CCORPropertySheet.h"
#include "CCVButton.h"
#include "CCVStatic.h"
#include "CDragTreeCtrl.h"
#include "CEditName.h"
#include "CMyMenu.h"
#include "CMySliderControl.h"
#include "CQmMonthCalCtrl.h"
#include "CVEdit.h"
#include "ShellHooks.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

// Puts the client's controls through Qt events and direct calls, then reads back their text,
// signals or the pixels of a grabbed picture. Two helpers bring text into an edit by the clipboard
// and by a drop, which the name edit must refuse as it refuses typed keys. Most state is local to
// a test, but the clipboard, the link opener and the box answerer are shared by the whole process,
// so the last two are taken back when their test ends. The drag tree runs on a clock that the test
// moves by hand.
void Paste(QWidget *edit, const QString &text)
{
    QApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// Sends the enter and then the drop without looking at whether the enter was accepted, so the
// edit's own drop handling is tested too. The events only point to data, which is enough because
// sendEvent returns after they are handled.
void Drop(QWidget *edit, const QString &text)
{
    QMimeData data;
    data.setText(text);
    QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
}

TEST(SkinnedButton, AutomaticWidthTellsTheOwner)
{
    CCVButton button;
    button.resize(40, 36);
    button.SetIcons(32, 32, 131);
    button.SetAutoSize(100);
    QSignalSpy widths(&button, &CCVButton::WidthChanged);
    button.setText("A caption far too long for one hundred pixels");
    // The button is never shown, so grab() is what makes it paint; the width is judged after that.
    button.grab();
    ASSERT_EQ(1, widths.count());
    // The signal carries the width before the change, 40, while width() already gives the new 100.
    EXPECT_EQ(40, widths[0][0].toInt());
    EXPECT_EQ(100, button.width());
    // A second paint must stay silent, or an owner that lays out again on the signal would be told
    // again and again.
    button.grab();
    EXPECT_EQ(1, widths.count()) << "already at the maximum: no change to tell";
    button.setText("");
    button.resize(60, 36);
    button.grab();
    EXPECT_EQ(60, button.width()) << "an empty caption changes nothing";
}

TEST(SkinnedButton, GradientAndHoverFrame)
{
    CCVButton button;
    button.resize(42, 36);
    button.SetFlat(true);
    // The first two colours are the same, so the normal face is flat and its middle can be
    // compared exactly. The hover pair differs, so a pixel one row below the top is only close to
    // the starting colour, hence the tolerance of 6.
    button.SetGradientColors(QColor(200, 212, 224), QColor(200, 212, 224), QColor(150, 184, 255),
                             QColor(200, 212, 224));
    QImage normal = button.grab().toImage();
    EXPECT_EQ(QColor(200, 212, 224), normal.pixelColor(20, 18));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    QImage hover = button.grab().toImage();
    EXPECT_EQ(QColor(127, 127, 127), hover.pixelColor(0, 18)) << "the hover frame";
    QColor top = hover.pixelColor(20, 1);
    EXPECT_NEAR(150, top.red(), 6) << "the hover gradient starts at its top colour";
    EXPECT_NEAR(184, top.green(), 6);
    // The test sends no leave event, so it is the disabling that has to take the frame away.
    button.setEnabled(false);
    QImage disabled = button.grab().toImage();
    EXPECT_NE(QColor(127, 127, 127), disabled.pixelColor(0, 18)) << "a disabled button has no hover frame";
}

TEST(LinkLabel, OpensItsTextAndRemembersTheVisit)
{
    std::vector<QString> opened;
    // The opener stands in for the desktop's and keeps a reference to opened, so it is taken back
    // at the end, before the vector goes.
    SetUrlOpener([&](const QUrl &url) {
        opened.push_back(url.toString());
        return true;
    });
    struct Case {
        const char *text, *target;
    } cases[] = {
        {" https://example.org/help ", "https://example.org/help"},
        {"support@example.org", "mailto:support@example.org"},
        {"mailto:support@example.org", "mailto:support@example.org"},
        {"   ", ""},
    };
    // The target is the trimmed text; a bare mail address gains mailto:, one that has it is not
    // given a second, and blanks alone give an empty target.
    for (const Case &c : cases)
        EXPECT_EQ(QString(c.target), CCVStatic::LinkTarget(c.text)) << c.text;
    QWidget window;
    CCVStatic label("support@example.org", &window);
    label.resize(200, 20);
    label.SetLink(true);
    label.SetLinkCursor(true);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_TRUE(opened.empty()) << "only while the pointer is over it";
    // A click counts only after an enter event, which the mouse click helper does not bring about
    // here, so it is sent by hand.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&label, &enter);
    QTest::mouseClick(&label, Qt::LeftButton);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(QString("mailto:support@example.org"), opened[0]);
    EXPECT_TRUE(label.IsVisited());
    label.setText("");
    // The pointer still counts as over the label, so only the empty text can stop this click.
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(1u, opened.size()) << "an empty label opens nothing";
    EXPECT_FALSE(label.testAttribute(Qt::WA_SetCursor)) << "and shows no link cursor";
    SetUrlOpener(nullptr);
}

TEST(InputEdits, TheDigitEditTypedAndPasted)
{
    CVEdit edit;
    edit.SetInputLimit(3, VEDIT_DIGITS);
    edit.show();
    // 1, 2 and 3 go in while a and b are dropped; c is no digit, and 4 would be a fourth
    // character.
    QTest::keyClicks(&edit, "1a2b3c4");
    EXPECT_EQ(QString("123"), edit.text()) << "letters dropped, three characters at most";
    // Backspace has to pass the filter even when the edit is full.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(QString("12"), edit.text());
    edit.clear();
    // The paste is refused as a whole, not cut down to 12, though its two digits alone would fit.
    Paste(&edit, "12x");
    EXPECT_EQ(QString(), edit.text()) << "a pasted text is checked whole";
    CVEdit bounded;
    bounded.SetInputLimit(2, VEDIT_DIGITS_MAX);
    // The bound holds for text set by code as well as for typing: 75 is above the highest value
    // and becomes 59.
    bounded.setText("75");
    EXPECT_EQ(QString("59"), bounded.text());
}

TEST(InputEdits, TheNameEditRefusesTheApostropheHoweverItComes)
{
    // Records the refusal's box instead of letting a modal one open and hold up the test.
    uitest::Boxes boxes;
    CEditName edit;
    edit.show();
    edit.setFocus();
    // The apostrophe is refused with one box and typing goes on, so c still lands after ab.
    QTest::keyClicks(&edit, "ab'c");
    EXPECT_EQ(QString("abc"), edit.text());
    EXPECT_EQ(1u, boxes.shown.size());
    EXPECT_EQ("900059", boxes.shown[0]);
    EXPECT_EQ(QString("Not support!"), boxes.texts[0]);
    Paste(&edit, "x'y");
    EXPECT_EQ(QString("abc"), edit.text()) << "pasted";
    Drop(&edit, "it's");
    EXPECT_EQ(QString("abc"), edit.text()) << "dropped";
    QApplication::clipboard()->setText("o'neil", QClipboard::Selection);
    QTest::mouseClick(&edit, Qt::MiddleButton);
    EXPECT_EQ(QString("abc"), edit.text()) << "the middle button's paste";
    // Typing, pasting and dropping make up the three. The middle button's box is not demanded,
    // since not every platform has a selection clipboard.
    EXPECT_GE(boxes.shown.size(), 3u);
    Paste(&edit, "d");
    EXPECT_EQ(QString("abcd"), edit.text()) << "other text still pastes";
    // The standard context menu has a Paste entry, which would be one more way in.
    EXPECT_EQ(Qt::NoContextMenu, edit.contextMenuPolicy());
}

TEST(Slider, AClickJumpsThere)
{
    CMySliderControl slider;
    slider.setRange(0, 100);
    slider.resize(220, 24);
    slider.show();
    QRect channel = slider.ChannelRect();
    // The press alone must move the slider, as the value is read before the release. Half way
    // along the channel of a 0 to 100 range is 50, give or take one for rounding to pixels.
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(channel.left() + channel.width() / 2, 12));
    EXPECT_NEAR(50, slider.value(), 1);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(channel.left() + channel.width() / 2, 12));
}

TEST(Calendar, MarkedDaysAreBoldAndThePopUpHidesWhenLeft)
{
    QWidget owner;
    owner.show();
    CQmMonthCalCtrl calendar(&owner);
    ASSERT_TRUE(calendar.CreatePopup(10, 10, &owner, "2024-01-15"));
    EXPECT_EQ(QSize(215, 180), calendar.size());
    // One character stands for one day, counted from the first: index 1 is the 2nd and index 30
    // the 31st.
    std::string text(31, '0');
    text[1] = '1';
    text[30] = '1';
    calendar.SetDayStates(text.c_str(), 31);
    EXPECT_TRUE(calendar.IsDayBold(QDate(2024, 1, 2)));
    EXPECT_TRUE(calendar.IsDayBold(QDate(2024, 1, 31)));
    EXPECT_FALSE(calendar.IsDayBold(QDate(2024, 1, 1)));
    // A length of 0 clears the earlier marks, although the text still holds its ones.
    calendar.SetDayStates(text.c_str(), 0);
    EXPECT_FALSE(calendar.IsDayBold(QDate(2024, 1, 2)));
    QSignalSpy chosen(&calendar, &CQmMonthCalCtrl::DayChosen);
    // Emitting the inner calendar's signal stands for the user's click on a day.
    emit calendar.Calendar()->clicked(QDate(2024, 1, 20));
    ASSERT_EQ(1, chosen.count());
    EXPECT_FALSE(calendar.isVisible()) << "hidden before the owner hears of the day";
    // The choice has hidden the pop-up, so it is opened again to try the other way of closing it.
    calendar.CreatePopup(10, 10, &owner, "2024-01-15");
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&calendar, &deactivate);
    EXPECT_FALSE(calendar.isVisible());
}

TEST(Sheet, PageTitlesAndTabColours)
{
    CCORPropertySheet sheet;
    sheet.addTab(new QWidget, "Live View (3)");
    sheet.addTab(new QWidget, "Map");
    sheet.SetPageTitle(0, "Vue");
    sheet.SetPageTitle(1, "Carte");
    // Two tabs have the indexes 0 and 1; 2 and -1 lie outside and must change nothing.
    sheet.SetPageTitle(2, "None");
    sheet.SetPageTitle(-1, "None");
    // A new title keeps the count in brackets from the old one, without the space before it: "Live
    // View (3)" becomes "Vue(3)".
    EXPECT_EQ(QString("Vue(3)"), sheet.tabText(0));
    EXPECT_EQ(QString("Carte"), sheet.tabText(1));
    sheet.resize(400, 200);
    sheet.show();
    uitest::Pump();
    CExTabCtrl *tabs = sheet.TabCtrl();
    QImage bar = tabs->grab().toImage();
    QRect current = tabs->tabRect(0);
    QRect other = tabs->tabRect(1);
    EXPECT_EQ(QColor(227, 150, 88), bar.pixelColor(current.left() + 5, 1)) << "the current tab's orange line";
    // Each tab's gradient ends in its colour at its bottom.
    auto near = [](QColor a, QColor b) {
        return abs(a.red() - b.red()) <= 2 && abs(a.green() - b.green()) <= 2 && abs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(near(QColor(130, 160, 190), bar.pixelColor(current.left() + 3, current.bottom() - 1)));
    EXPECT_TRUE(near(QColor(216, 232, 255), bar.pixelColor(other.left() + 3, other.bottom() - 1)));
    QColor top = bar.pixelColor(other.left() + 3, 1);
    // Row 1 is already a step into the gradient, so 184 and 223 are met only within 4; the exact
    // top, 32 less in all three channels, is checked on GradientTop below.
    EXPECT_NEAR(216 - 32, top.red(), 4) << "and starts 32 darker at its top";
    EXPECT_NEAR(255 - 32, top.blue(), 4);
    EXPECT_EQ(CExTabCtrl::GradientTop(QColor(216, 232, 255)), QColor(184, 200, 223));
    EXPECT_EQ(QColor(162, 184, 207), bar.pixelColor(bar.width() - 2, 3)) << "the background past the tabs";
}

TEST(DragTree, DragRules)
{
    qint64 now = 1000;
    CDragTreeCtrl tree;
    tree.SetClock([&now] { return now; });
    QTreeWidgetItem *server = new QTreeWidgetItem(&tree, {"server"});
    QTreeWidgetItem *camera = new QTreeWidgetItem(server, {"camera"});
    // A camera under a collapsed server has no visible rectangle, and the drag below starts from
    // the centre of one.
    server->setExpanded(true);
    tree.resize(200, 200);
    tree.show();
    uitest::Pump();
    QSignalSpy dropped(&tree, &CDragTreeCtrl::ItemDropped);
    // Presses on the item, lets waitMs pass on the test's clock, moves 30 pixels and releases at
    // to. The dragging state is read before the release, which ends the drag.
    auto drag = [&](QTreeWidgetItem *item, int waitMs, QPoint to) {
        QPoint from = tree.visualItemRect(item).center();
        QTest::mousePress(tree.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        now += waitMs;
        // The event must say that the left button is held, or the move would be a mere hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 0)),
                         QPointF(tree.viewport()->mapToGlobal(from + QPoint(30, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &move);
        bool dragging = tree.IsDragging();
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, Qt::NoModifier, to);
        return dragging;
    };
    EXPECT_FALSE(drag(camera, 30, QPoint(150, 150))) << "within 60 ms of the press: no drag";
    EXPECT_EQ(0, dropped.count());
    EXPECT_TRUE(drag(camera, 80, QPoint(150, 150)));
    ASSERT_EQ(1, dropped.count()) << "a drop over no item still tells the owner";
    EXPECT_EQ(camera, dropped[0][0].value<QTreeWidgetItem *>());
    EXPECT_TRUE(drag(server, 80, QPoint(150, 150))) << "the live page drags a server too";
    // From here an item without a parent can't be dragged, so the server stays put while the
    // camera under it still moves.
    tree.SetChildrenOnly(true);
    EXPECT_FALSE(drag(server, 80, QPoint(150, 150))) << "the map page drags only cameras";
    EXPECT_TRUE(drag(camera, 80, QPoint(150, 150)));

    // A drag leaves the current item (what the page shows) as it was; a
    // press released without a drag selects.
    tree.setCurrentItem(server);
    EXPECT_TRUE(drag(camera, 80, QPoint(150, 150)));
    EXPECT_EQ(server, tree.currentItem()) << "a drag selects nothing";
    // The same 30 pixel move comes only 30 ms after the press, so it stays a click, and the
    // release is on the camera itself.
    EXPECT_FALSE(drag(camera, 30, tree.visualItemRect(camera).center()));
    EXPECT_EQ(camera, tree.currentItem()) << "a click selects";
}

TEST(Menu, ItemsAreDarkWithWhiteText)
{
    CMyMenu menu;
    menu.addAction("Lock");
    QAction *exit = menu.addAction("Exit");
    menu.show();
    uitest::Pump();
    // With Exit active and Lock not, one picture holds both backgrounds.
    menu.setActiveAction(exit);
    QImage shot = menu.grab().toImage();
    QRect lock = menu.actionGeometry(menu.actions()[0]);
    QRect active = menu.actionGeometry(exit);
    // Two pixels from the left edge the sample is clear of the caption.
    EXPECT_EQ(QColor(85, 85, 85), shot.pixelColor(lock.left() + 2, lock.center().y()));
    EXPECT_EQ(QColor(50, 50, 50), shot.pixelColor(active.left() + 2, active.center().y()));
    bool white = false;
    // Smoothed letters are mostly shades between white and the background, so the search is for
    // one fully white pixel and stops at the first.
    for (int x = lock.left(); x < lock.right() && !white; x++)
        for (int y = lock.top(); y < lock.bottom() && !white; y++)
            white = shot.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(white) << "the caption is white";
}

} // namespace
