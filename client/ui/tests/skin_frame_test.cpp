// The skinned frame: its caption buttons as areas with their commands, the
// double click on the band, its own maximised placement, the skin picture in
// the band and borders, and what stays when the picture is missing.
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "CSkinFrameWnd.h"
#include "SkinPicture.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

// Drives CSkinFrameWnd with synthetic mouse events and reads its picture back through grab. SetUp
// saves a generated skin as a PNG in a temporary folder, and a test that wants the skin passes
// that path to LoadSkin before showing the frame. The nested Frame records system commands, so a
// click can be checked by the command it sends as well as by the geometry that follows.
class SkinFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        skin_ = dir_.path() + "/" SKIN_FILE_NAME;
        ASSERT_TRUE(MakeSkinPicture().save(QString::fromStdString(skin_), "PNG"));
    }
    // A frame whose commands are only recorded.
    struct Frame : CSkinFrameWnd {
        std::vector<int> commands;
        void OnSysCommand(int command) override
        {
            commands.push_back(command);
            // Maximise and restore go on to the base class because the tests need the placement to
            // change. Close and minimise stop here, so the frame stays usable for the next click.
            if (command == SC_MAXIMIZE || command == SC_RESTORE)
                CSkinFrameWnd::OnSysCommand(command);
        }
    };
    testsupport::TempDir dir_{"skin"};
    std::string skin_;
};

TEST_F(SkinFrame, CaptionButtonsSendTheirCommandsOnRelease)
{
    Frame frame;
    frame.LoadSkin(QString::fromStdString(skin_));
    frame.setGeometry(50, 50, 600, 400);
    frame.show();
    uitest::Pump();
    // x counted from the right edge (the width changes when maximised);
    // a negative press x is a point in the client area.
    struct Case {
        int press, release;
        std::vector<int> commands;
    } cases[] = {
        {20, 20, {SC_CLOSE}},
        {42, 42, {SC_MAXIMIZE}},
        {42, 42, {SC_RESTORE}},   // maximised now
        {64, 64, {SC_MINIMIZE}},
        {20, 120, {}},            // released outside the buttons
        {-1, 20, {SC_CLOSE}},     // pressed elsewhere, released on close
    };
    // The order of the rows matters: the first press at 42 maximises, and the same place then
    // sends restore. After that row the frame is back at its first width.
    for (const Case &c : cases) {
        frame.commands.clear();
        // Read again in each pass, since the buttons hang on the right edge and maximising moves
        // that edge.
        int w = frame.width();
        QPoint press = c.press < 0 ? QPoint(200, 100) : QPoint(w - c.press, 18);
        QTest::mousePress(&frame, Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseRelease(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(w - c.release, 18));
        EXPECT_EQ(c.commands, frame.commands) << c.press << " -> " << c.release;
    }
    const int W = frame.width();
    // The left edge belongs to the button and the right does not. At width 600 close covers x 570
    // to 589, so 590 is caption again; the next buttons start 22 pixels further left each time, at
    // 548 and 526.
    EXPECT_EQ(HT_CLOSE, frame.HitTest(QPoint(W - 30, 8)));
    EXPECT_EQ(HT_CAPTION, frame.HitTest(QPoint(W - 10, 8))) << "right and bottom edges are outside";
    EXPECT_EQ(HT_MAXBUTTON, frame.HitTest(QPoint(W - 52, 29)));
    EXPECT_EQ(HT_MINBUTTON, frame.HitTest(QPoint(W - 74, 8)));
    EXPECT_EQ(HT_SYSMENU, frame.HitTest(QPoint(16, 14)));
    // Row 37 is the last of the band and 38 the first of the client area, in step with the top
    // margin of 38 checked below.
    EXPECT_EQ(HT_CAPTION, frame.HitTest(QPoint(200, 37)));
    EXPECT_EQ(HT_CLIENT, frame.HitTest(QPoint(200, 38)));
}

TEST_F(SkinFrame, ADoubleClickOnTheBandToggles)
{
    Frame frame;
    frame.setGeometry(50, 50, 600, 400);
    frame.show();
    uitest::Pump();
    QRect available = frame.screen()->availableGeometry();
    QTest::mouseDClick(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    EXPECT_TRUE(frame.IsMaximised());
    EXPECT_EQ(available, frame.geometry()) << "our own placement on the available area";
    QTest::mouseDClick(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    EXPECT_FALSE(frame.IsMaximised());
    // Restoring must bring back the exact rectangle from before, so the frame has to remember it
    // while maximised.
    EXPECT_EQ(QRect(50, 50, 600, 400), frame.geometry());
    frame.commands.clear();
    QTest::mouseDClick(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(frame.width() - 42, 18));
    EXPECT_FALSE(frame.IsMaximised()) << "a double click on a button is no band double click";
}

TEST_F(SkinFrame, ANarrowWindowKeepsItsButtonRectangles)
{
    Frame frame;
    // Qt holds resize to the minimum size, so without this the frame could not become 60 wide.
    frame.setMinimumWidth(0);
    frame.resize(60, 200);
    frame.show();
    uitest::Pump();
    const std::map<int, CDUIButton> &buttons = frame.CaptionButtons();
    ASSERT_EQ(3u, buttons.size());
    // The buttons are placed from the right edge with no clamp at zero: at width 60 the minimise
    // button starts at 60 - 74 = -14. Close still lies inside and must still be hit.
    EXPECT_EQ(frame.width() - 74, buttons.at(CAPTION_MIN_ID).rect.left());
    EXPECT_LT(buttons.at(CAPTION_MIN_ID).rect.left(), 0);
    EXPECT_EQ(HT_CLOSE, frame.HitTest(QPoint(frame.width() - 20, 18)));
    EXPECT_EQ(CSkinFrameWnd::kCaptionHeight + CSkinFrameWnd::kBorderWidth, frame.minimumHeight());
}

TEST_F(SkinFrame, TheBandAndBordersComeFromTheSkin)
{
    Frame frame;
    frame.LoadSkin(QString::fromStdString(skin_));
    frame.setWindowTitle("Title");
    frame.setGeometry(0, 0, 500, 300);
    frame.show();
    uitest::Pump();
    QImage shot = frame.grab().toImage();
    // Column 300 is clear of the title on the left and of the buttons, which start at 500 - 74 =
    // 426, so what shows is the band alone.
    for (int y : {0, 10, 20, 37})
        EXPECT_EQ(SkinCaptionColor(y), shot.pixelColor(300, y)) << "caption row " << y;
    QImage skin(QString::fromStdString(skin_));
    // Row 40 of the skin lies just below the caption rows. The frame shows the same colour at row
    // 150, so the border piece is drawn down the side.
    EXPECT_EQ(skin.pixelColor(0, 40), shot.pixelColor(0, 150)) << "the left border, stretched";
    EXPECT_EQ(skin.pixelColor(skin.width() - 1, 40), shot.pixelColor(499, 150));
    EXPECT_EQ(QMargins(3, 38, 3, 3), frame.contentsMargins());
    bool whiteTitle = false;
    // Where the glyphs fall depends on the font, so an area is searched for one fully white pixel
    // instead of testing a fixed point.
    for (int x = 15; x < 60 && !whiteTitle; x++)
        for (int y = 15; y < 30 && !whiteTitle; y++)
            whiteTitle = shot.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(whiteTitle) << "the title in white";
}

TEST_F(SkinFrame, AMissingSkinLeavesOnlyItsPiecesOut)
{
    Frame frame;
    frame.LoadSkin(QString::fromStdString(dir_.path() + "/missing.png"));
    EXPECT_FALSE(frame.HasSkin());
    frame.resize(400, 300);
    frame.show();
    uitest::Pump();
    EXPECT_EQ(3u, frame.CaptionButtons().size());
    // The same margins as with a skin: the client area does not move when the picture cannot be
    // loaded.
    EXPECT_EQ(QMargins(3, 38, 3, 3), frame.contentsMargins());
    EXPECT_FALSE(frame.mask().isEmpty()) << "the corners are still masked";
    // The mask leaves out the corner pixel but keeps the middle of the 400 by 300 frame, so it is
    // a rounded shape and not an empty region.
    EXPECT_FALSE(frame.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(frame.mask().contains(QPoint(200, 150)));
}

} // namespace
