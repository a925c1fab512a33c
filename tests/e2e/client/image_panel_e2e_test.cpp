// The image panel against a real deskhub on a MariaDB of its own whose
// cameras are on a fake ONVIF camera (picture values 0 to 255, streams of
// the test camera, so deskhub does not ask it again): the panel in
// the Live page's side bar follows the selected pane and shows what the
// server stored; a slider let go with the mouse and the reset button reach
// the camera through deskhub, one request each; refusals put the slider back
// and reach nothing; the panel in a window of its own.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "CLiveSideBar.h"
#include "CMySliderControl.h"
#include "ControlRules.h"
#include "ImageCfgDlg.h"
#include "OnvifHubTest.h"

using namespace clientcore;
using clientui::CMySliderControl;
using clientui::ImageCfgDlg;

namespace {

const char kUser[] = "imageadmin";
const char kPassword[] = "imagePass1";
const char kViewer[] = "imageviewer";
// The fake's picture range; deskhub maps a percentage p to
// min + (max - 1 - min) * p / 100 of it.
const int kRangeMax = 255;

double Picture(int percent)
{
    return (kRangeMax - 1) * percent / 100.0;
}

class ImagePanelE2E : public OnvifHubTest {
protected:
    static void SetUpTestSuite()
    {
        if (!StartHubDatabase(kUser, kPassword))
            return;
        testsupport::AddUser(*hubDb_, kViewer, kPassword, 2);
        fake_ = StartFake({"--imaging-range", "0:" + std::to_string(kRangeMax)});
        if (!fake_)
            return;
        // Camera 1 shows stored picture values, camera 2 none.
        AddOnvifCamera(1, "cam1", *fake_);
        AddOnvifCamera(2, "cam2", *fake_);
        if (!StartHub())
            return;
        // The server reads each camera's settings into qmipcinfo once it has
        // its stream addresses, and again whenever a stream fails to open:
        // the cases set what they show once both cameras stream.
        if (!testsupport::WaitFor(
                [] {
                    return hubDb_->Scalar("SELECT COUNT(DISTINCT MIPCID) FROM orvserver.qmipcinfo WHERE "
                                          "MStreamType = 0") == "2" &&
                           hubDb_->Scalar("SELECT COUNT(*) FROM orvserver.qmipc WHERE MIsConnected = 1") == "2";
                },
                std::chrono::seconds(20)))
            error_ = "deskhub did not read the cameras' picture settings: " + hub_->Log();
    }
    void SetUp() override
    {
        LogIn(kUser, kPassword, 2);
        if (HasFatalFailure())
            return;
        context_->nCmsUserAuthority = 0;
        hubDb_->Sql("UPDATE orvserver.qmipcinfo SET MBrightness = 10, MContrast = 20, MColorSaturation = 30, "
                    "MSharpness = 40 WHERE MIPCID = 1 AND MStreamType = 0");
        hubDb_->Sql("UPDATE orvserver.qmipcinfo SET MBrightness = 91, MContrast = 92, MColorSaturation = 93, "
                    "MSharpness = 94 WHERE MIPCID = 1 AND MStreamType = 1");
        hubDb_->Sql("DELETE FROM orvserver.qmipcinfo WHERE MIPCID = 2");
        fake_->ClearLog();
    }
    // The Live page with both cameras in panes, its image folder open.
    ImageCfgDlg *OpenLivePanel()
    {
        OpenLivePage(4, 2);
        page_->SideBar()->OnFolderChange(2);
        uitest::Pump(50);
        return page_->SideBar()->ImagePanel();
    }
    void ClickPane(int ipcId) { QTest::mouseClick(Pane(ipcId), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40)); }
    static std::vector<int> Positions(ImageCfgDlg *panel)
    {
        std::vector<int> out;
        for (int i = 0; i < IMAGE_SLIDERS; i++)
            out.push_back(panel->Slider(i)->value());
        return out;
    }
    // A mouse press where the slider jumps to percent, and its release there.
    static void ReleaseAt(CMySliderControl *slider, int percent)
    {
        const QRect channel = slider->ChannelRect();
        int x = -1;
        for (int at = channel.left(); at <= channel.right() && x < 0; at++)
            if (SliderJump(0, 100, channel.left(), channel.width(), at, -1) == percent)
                x = at;
        ASSERT_GE(x, 0) << "no pixel of the slider stands for " << percent;
        const QPoint point(x, slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, point);
        EXPECT_EQ(percent, slider->value()) << "the press moved the slider there";
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, point);
    }
    // The fake's picture settings asked for: "brightness,contrast,saturation,sharpness".
    static std::vector<std::string> Pictures()
    {
        std::vector<std::string> out;
        for (const onvifcam::Request &r : fake_->Requests("SetImagingSettings"))
            out.push_back(r.Arg("ImagingSettings/Brightness") + "," + r.Arg("ImagingSettings/Contrast") + "," +
                          r.Arg("ImagingSettings/ColorSaturation") + "," + r.Arg("ImagingSettings/Sharpness"));
        return out;
    }
    static std::string Picture4(int b, int c, int s, int h)
    {
        auto f = [](int p) {
            char text[32];
            snprintf(text, sizeof text, "%g", Picture(p));
            return std::string(text);
        };
        return f(b) + "," + f(c) + "," + f(s) + "," + f(h);
    }
    static std::string StoredMain()
    {
        return hubDb_->Scalar("SELECT CONCAT_WS(',', MBrightness, MContrast, MColorSaturation, MSharpness) FROM "
                              "orvserver.qmipcinfo WHERE MIPCID = 1 AND MStreamType = 0");
    }

    static onvifcam::FakeOnvifCamera *fake_;
    uitest::Boxes boxes_;
};

onvifcam::FakeOnvifCamera *ImagePanelE2E::fake_ = nullptr;

} // namespace

TEST_F(ImagePanelE2E, LiveSideBarPanelShowsStoredValuesAndSendsReleasesAndDefaults)
{
    ImageCfgDlg *panel = OpenLivePanel();
    ASSERT_NE(nullptr, panel);
    // The selected pane's camera, its main stream's row.
    ClickPane(1);
    EXPECT_EQ(1, panel->IpcId());
    EXPECT_EQ(serverId_, panel->NvrId());
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40}), Positions(panel));
    EXPECT_EQ(QString("30"), panel->Slider(IMAGE_SATURATION)->toolTip());
    // A camera without a stored row shows 0 on every slider.
    ClickPane(2);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Positions(panel));
    ClickPane(1);

    // Keyboard moves send nothing.
    const int rows = ServerRows();
    CMySliderControl *brightness = panel->Slider(IMAGE_BRIGHTNESS);
    brightness->setFocus();
    QTest::keyClick(brightness, Qt::Key_Right);
    EXPECT_EQ(11, brightness->value());
    // A release at 70: one request; the camera gets 70 % of its range, the
    // others as stored.
    ReleaseAt(brightness, 70);
    EXPECT_EQ(QString("70"), brightness->toolTip());
    ASSERT_TRUE(testsupport::WaitFor([&] { return ServerRows() > rows && !Pictures().empty(); },
                                     std::chrono::seconds(10)))
        << fake_->Output();
    // Default: all four at 50 and one request (code 89), not four.
    QTest::mouseClick(panel->DefaultButton(), Qt::LeftButton);
    EXPECT_EQ((std::vector<int>{50, 50, 50, 50}), Positions(panel));
    ASSERT_TRUE(testsupport::WaitFor([&] { return ServerRows() >= rows + 2 && Pictures().size() >= 2; },
                                     std::chrono::seconds(10)))
        << fake_->Output();
    uitest::Pump(300);
    EXPECT_EQ(rows + 2, ServerRows());
    EXPECT_EQ((std::vector<std::string>{Picture4(70, 20, 30, 40), Picture4(50, 50, 50, 50)}), Pictures());
    EXPECT_EQ("50,50,50,50", StoredMain());
    EXPECT_TRUE(boxes_.shown.empty());

    // What the server stored comes back at the next selection.
    hubDb_->Sql("UPDATE orvserver.qmipcinfo SET MContrast = 65 WHERE MIPCID = 1 AND MStreamType = 0");
    ClickPane(2);
    ClickPane(1);
    EXPECT_EQ((std::vector<int>{50, 65, 50, 50}), Positions(panel));
}

TEST_F(ImagePanelE2E, RefusedOrUnconnectedChangesReachNothing)
{
    // Each case from a panel at the stored values; refusals say 900143 and
    // put the slider back, a server without database object stays quiet.
    struct Case {
        const char *what;
        int cmsAuthority;
        const char *account;   // the local server row's account
        int serverId;          // 0: the suite's server
        bool refused;
    } cases[] = {
        {"viewer account", 0, kViewer, 0, true},
        {"account the server does not know", 0, "nobody", 0, true},
        {"client operator", 1, kUser, 0, true},
        {"server without database object", 0, kUser, 9999, false},
    };
    ImageCfgDlg panel(*frame_);
    panel.show();
    const int rows = ServerRows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        context_->nCmsUserAuthority = c.cmsAuthority;
        Scalar(std::string("UPDATE orvclient.qmnvr SET MNvrUser = ") + testsupport::Quote(c.account) +
               " WHERE MNvrID = " + std::to_string(serverId_));
        panel.SetIpcId(1);
        panel.SetNvrId(serverId_);
        panel.LoadImageSettings();
        ASSERT_EQ((std::vector<int>{10, 20, 30, 40}), Positions(&panel));
        panel.SetNvrId(c.serverId ? c.serverId : serverId_);
        boxes_.Clear();
        ReleaseAt(panel.Slider(IMAGE_CONTRAST), 70);
        EXPECT_EQ(c.refused ? 20 : 70, panel.Slider(IMAGE_CONTRAST)->value());
        QTest::mouseClick(panel.DefaultButton(), Qt::LeftButton);
        const std::vector<int> after = c.refused ? std::vector<int>({10, 20, 30, 40}) : std::vector<int>(4, 50);
        EXPECT_EQ(after, Positions(&panel));
        const std::vector<std::string> said = c.refused ? std::vector<std::string>(2, "900143")
                                                        : std::vector<std::string>();
        EXPECT_EQ(said, boxes_.shown);
    }
    uitest::Pump(300);
    EXPECT_EQ(rows, ServerRows());
    EXPECT_TRUE(Pictures().empty());
}

TEST_F(ImagePanelE2E, WindowOfItsOwnShowsTheCameraAndSends)
{
    const int rows = ServerRows();
    std::vector<int> shown;
    uitest::OnNextModal([&](QDialog *window) {
        ImageCfgDlg *panel = window->findChild<ImageCfgDlg *>();
        if (panel) {
            shown = Positions(panel);
            ReleaseAt(panel->Slider(IMAGE_SHARPNESS), 70);
        }
        window->close();
    });
    clientui::RunImageSetting(*frame_, serverId_, 1, nullptr);
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40}), shown);
    ASSERT_TRUE(testsupport::WaitFor([&] { return ServerRows() > rows && !Pictures().empty(); },
                                     std::chrono::seconds(10)))
        << fake_->Output();
    EXPECT_EQ((std::vector<std::string>{Picture4(10, 20, 30, 70)}), Pictures());
}
