// The PTZ pad's window: its buttons forward mouse presses and releases to the
// pad's rules on a stepped clock; a hold ends with its camera's stop when the
// pad is hidden, a modal box opens or another window takes the focus; the
// sheet's two tabs take the pages given and tell them the selected camera.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include "CCORPropertySheet.h"
#include "CExTabCtrl.h"
#include "CMySliderControl.h"
#include "DBRecords.h"
#include "PtzCtrlDlg.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::PtzCtrlDlg;
using clientui::PtzPageTarget;
using clientui::PtzPages;

namespace {

const int kUp = 1059, kZoomIn = 1070, kFocusMinus = 1071, kIrisPlus = 1074;

class PtzPadDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        pad_ = std::make_unique<PtzCtrlDlg>();
        pad_->SetClock([this] { return now_; });
        // One request becomes camera:action, with L when it is marked for the log, joined by
        // spaces: "7:0L 7:103" is a logged 0 and then an unlogged 103, both to camera 7.
        pad_->SetSender([this](const PtzCommand &c) {
            sent_ += (sent_.empty() ? "" : " ") + std::to_string(c.cameraId) + ":" + std::to_string(c.action) +
                     (c.log ? "L" : "");
        });
        pad_->resize(210, 520);
        pad_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pad_.get()));
        Select(7);
    }
    // The pad goes while sent_ and now_ still live. Left to the fixture's destructor it would go
    // last, being declared before them, and its lambdas could reach members already destroyed.
    void TearDown() override { pad_.reset(); }
    // A camera without ONVIF address: its flags are known at once.
    void Select(int cameraId)
    {
        IpcDevInfo row = {};
        row.MIPCID = cameraId;
        pad_->CheckPtzCapability(row);
        // The server comes after the camera because SetServerId() completes a selection: in the
        // last test the pages are told once, after it, with both ids.
        pad_->SetCameraId(cameraId);
        pad_->SetServerId(1, 0);
        pad_->ResetToggles();
    }
    QToolButton *Button(int id) { return pad_->Button(id); }
    void Press(int id) { QTest::mousePress(Button(id), Qt::LeftButton); }
    void Release(int id) { QTest::mouseRelease(Button(id), Qt::LeftButton); }
    // Moves the clock before Tick(), so the pad sees the new time in the same step and a repeat
    // falls due without any real waiting.
    void Step(int ms)
    {
        now_ += ms;
        pad_->Tick();
    }
    std::string Sent()
    {
        std::string s;
        s.swap(sent_);
        return s;
    }

    std::unique_ptr<PtzCtrlDlg> pad_;
    std::string sent_;
    qint64 now_ = 100000;
};

TEST_F(PtzPadDialog, ButtonsForwardPressesReleasesAndClicks)
{
    // The press sends a logged 0, the ticks at 300, 600 and 900 ms each repeat it unlogged, the
    // one at 1000 ms comes too soon after the last, and the release sends the stop 103.
    Press(kUp);
    for (int i = 0; i < 3; i++)
        Step(300);
    Step(100);
    Release(kUp);
    EXPECT_EQ("7:0L 7:0 7:0 7:0 7:103", Sent()) << "Up held one second";

    QTest::mouseClick(Button(kIrisPlus), Qt::LeftButton);
    EXPECT_EQ("7:103 7:13L", Sent()) << "the iris order: 103 at the release, then the click's 13";

    Press(kFocusMinus);
    Release(kFocusMinus);
    EXPECT_EQ("7:10L 7:110", Sent());

    // Select() has reset the toggles, so the first click switches on and sends 82, the second
    // switches off with 81. The brush keeps a state of its own, and its first click sends 84.
    QTest::mouseClick(Button(PTZ_LIGHT_ID), Qt::LeftButton);
    EXPECT_EQ(QString("Light On"), Button(PTZ_LIGHT_ID)->toolTip());
    QTest::mouseClick(Button(PTZ_LIGHT_ID), Qt::LeftButton);
    EXPECT_EQ(QString("Light Off"), Button(PTZ_LIGHT_ID)->toolTip());
    QTest::mouseClick(Button(PTZ_BRUSH_ID), Qt::LeftButton);
    EXPECT_EQ(QString("RainBrush On"), Button(PTZ_BRUSH_ID)->toolTip());
    EXPECT_EQ("7:82L 7:81L 7:84L", Sent());

    // The speed slider's position goes with the next request and shows in its tip.
    pad_->SpeedSlider()->setValue(8);
    EXPECT_EQ(QString("8"), pad_->SpeedSlider()->toolTip());
    EXPECT_EQ(8, pad_->Pad().Speed());
}

TEST_F(PtzPadDialog, AHoldEndsWithItsStopWhateverEndsIt)
{
    struct Case {
        const char *what;
        std::function<void()> end;
    } cases[] = {
        {"the pad hidden", [&] { pad_->hide(); }},
        {"a modal box",
         [&] {
             QDialog box;
             // exec() blocks in its own event loop, so the check and the closing must be queued
             // before it; the timer fires inside that loop.
             QTimer::singleShot(100, &box, [&] {
                 // The hold ended as the box opened, before it closes.
                 EXPECT_FALSE(pad_->Pad().Holding());
                 box.reject();
             });
             box.exec();
         }},
        {"another window takes the focus",
         [&] {
             QWidget other;
             other.resize(100, 100);
             other.show();
             other.activateWindow();
             // A failed ASSERT returns from this lambda only, and the loop below goes on with its
             // checks.
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have hidden the pad or taken its focus. It must be the active window
        // before the press, or there would be no focus to lose.
        pad_->show();
        pad_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pad_.get()));
        Sent();
        Press(kZoomIn);
        Step(400);
        c.end();
        EXPECT_FALSE(pad_->Pad().Holding());
        Step(400);
        Step(400);
        pad_->show();
        Release(kZoomIn);
        EXPECT_EQ("7:9L 7:9 7:103", Sent()) << "one stop; no repeat after it, none at the late release";
    }

    // A new selection stops the camera held and never moves the next.
    Press(kUp);
    // The change of camera sends 103 to 7 at once. The button is still down, yet neither the tick
    // nor the release sends anything to 8; that takes a new press.
    Select(8);
    Step(300);
    Release(kUp);
    Press(kUp);
    Release(kUp);
    EXPECT_EQ("7:0L 7:103 8:0L 8:103", Sent());
}

TEST_F(PtzPadDialog, SheetTakesThePagesAndTellsThemTheSelection)
{
    clientui::CCORPropertySheet *sheet = pad_->Sheet();
    ASSERT_EQ(2, sheet->count());
    EXPECT_EQ(QString("Preset"), sheet->tabText(0));
    EXPECT_EQ(QString("Patrol"), sheet->tabText(1));
    EXPECT_EQ(72, sheet->TabCtrl()->MinTabWidth());
    EXPECT_EQ(QRect(85, 25, 38, 30), Button(kUp)->geometry());
    EXPECT_EQ(QRect(135, 254, 38, 30), Button(PTZ_LIGHT_ID)->geometry());
    EXPECT_EQ(299, sheet->geometry().top()) << "15 pixels below the light button";
    EXPECT_EQ(pad_->height(), sheet->geometry().bottom() + 1);

    QWidget *preset = new QWidget, *patrol = new QWidget;
    std::vector<PtzPageTarget> told;
    std::vector<std::string> calls;
    PtzPages pages;
    pages.preset = preset;
    pages.patrol = patrol;
    pages.select = [&](const PtzPageTarget &t) { told.push_back(t); };
    pages.layoutPreset = [&] { calls.push_back("preset layout"); };
    pages.layoutPatrol = [&] { calls.push_back("patrol layout"); };
    pages.applyLanguage = [&] { calls.push_back("language"); };
    pad_->SetPages(pages);
    EXPECT_EQ(preset, sheet->widget(0));
    EXPECT_EQ(patrol, sheet->widget(1));
    EXPECT_EQ(QString("Patrol"), sheet->tabText(1));

    // The pages count as not created until LayoutPad(). Over the whole sequence each layout
    // callback runs once, preset before patrol, and the language callback after them.
    EXPECT_TRUE(pad_->PagesNotCreated());
    pad_->LayoutPad();
    EXPECT_FALSE(pad_->PagesNotCreated());
    EXPECT_EQ(0, sheet->currentIndex()) << "the preset tab in front";
    pad_->ApplyLanguage();
    EXPECT_EQ((std::vector<std::string>{"preset layout", "patrol layout", "language"}), calls);

    // A camera without ONVIF address: told at once, no PTZ; full screen is quiet.
    IpcDevInfo row = {};
    pad_->CheckPtzCapability(row);
    pad_->SetCameraId(9);
    pad_->SetServerId(3, 1);
    // One notice for three calls, and none for camera 7, which was chosen before the pages were
    // given. ASSERT, because told[0] is read next.
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(9, told[0].cameraId);
    EXPECT_EQ(3, told[0].serverId);
    EXPECT_EQ(1, told[0].quiet);
    EXPECT_TRUE(told[0].known);
    EXPECT_FALSE(told[0].ptz || told[0].ownModel);
    // The selection cleared.
    pad_->SetCameraId(-1);
    pad_->SetServerId(-1, 0);
    ASSERT_EQ(2u, told.size());
    EXPECT_EQ(-1, told[1].cameraId);
    EXPECT_EQ(-1, told[1].serverId);
}

} // namespace
