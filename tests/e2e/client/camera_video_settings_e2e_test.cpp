// A camera's video settings dialog against a real deskhub on a MariaDB of its
// own whose cameras are the maker's: each one a fake CGI camera and a fake
// ONVIF camera on the same address, streaming the test camera's moving box.
// The lists each model gets (the model asked of the camera), a camera the
// server has not read yet, Apply reaching the cameras through deskhub (H.265
// through the camera SDK's set.video.general, the title as typed), the answer
// restarting the preview, and the picture in the tile: grabbed from the
// raster tile, and read back from the display (xwd) for the GL tile. One
// server and one Xvfb for the suite, so its cases run in one process.
#include <chrono>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "CCameraSetting.h"
#include "CVideoTile.h"
#include "CameraManagers.h"
#include "DeskhubProcess.h"
#include "FakeCgiCamera.h"
#include "FakeOnvifCamera.h"
#include "FrameTest.h"
#include "LiveHubTest.h"
#include "TestCamera.h"
#include "TileTestSupport.h"
#include "UiTestSupport.h"
#include "XvfbSuiteMain.h"

using namespace clientcore;
using clientui::CCameraSetting;
using e2e::DeskhubProcess;

namespace {

testsupport::XvfbDisplay *g_Xvfb = nullptr;
std::string g_NoDisplay;   // why the suite is not on an X display

const char kUser[] = "videoadmin";
const char kPassword[] = "videoPass1";
// The first camera's password holds what ends a URL's user information.
const char kOddPassword[] = "Pw@:/#9";

// The server's cameras, one per platform of the maker's.
struct HubCamera {
    const char *name, *model, *password;
};
const HubCamera kCameras[] = {
    {"plain", "RE-Z2361", kOddPassword},
    {"amba", "RE-Z1166A", "pw"},
    {"hisi", "RE-Z4101B", "pw"},
};
enum { PLAIN = 1, AMBA = 2, HISI = 3, CAMERAS = 3 };

const char kProfiles[] = "prof_main:enc_main:H264:1920x1080:25:4096:motion,prof_sub:enc_sub:H264:640x360:15:512:h264sub";

std::string Items(const QComboBox *list)
{
    std::string out;
    for (int i = 0; i < list->count(); i++)
        out += (out.empty() ? "" : " ") + list->itemText(i).toStdString();
    return out;
}

std::string Shown(const QComboBox *list)
{
    return list->currentText().toStdString();
}

// Picks the item as the operator does: the list's activation follows.
void Choose(QComboBox *list, const char *text)
{
    const int at = list->findText(text);
    ASSERT_GE(at, 0) << text << " is not in " << Items(list);
    list->setCurrentIndex(at);
    emit list->activated(at);
}

class CameraVideoSettingsE2E : public FrameTest {
protected:
    static void SetUpTestSuite()
    {
        camera_ = testcam::SuiteCamera(&error_);
        if (!error_.empty())
            return;
        if (StartCameraManagers() != 0) {
            error_ = "the camera managers do not start";
            return;
        }
        hubDb_ = new testsupport::TestDatabase;
        if (!hubDb_->Start()) {
            error_ = "the server database does not start";
            return;
        }
        testsupport::AddUser(*hubDb_, kUser, kPassword, 0);
        e2e::FreshServerPort(*hubDb_);
        for (int i = 0; i < CAMERAS; i++) {
            const HubCamera &c = kCameras[i];
            cgi_[i] = new fakecgi::FakeCgiCamera;
            fakecgi::Options co;
            co.model = c.model;
            co.password = c.password;
            if (!cgi_[i]->Start(co)) {
                error_ = "a fake CGI camera does not start: " + cgi_[i]->error();
                return;
            }
            onvif_[i] = new onvifcam::FakeOnvifCamera;
            onvifcam::Options o;
            o.user = "admin";
            o.password = c.password;
            o.httpPort = cgi_[i]->port();
            o.rtspBase = "rtsp://127.0.0.1:" + std::to_string(camera_->port());
            o.extra = {"--model", c.model, "--profiles", kProfiles};
            if (!onvif_[i]->Start(o)) {
                error_ = "a fake ONVIF camera does not start: " + onvif_[i]->error();
                return;
            }
            hubDb_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MIPCIP, MHttpPort, MOnvifIP, "
                        "MOnvifPort, MUserName, MPassword, MEnable, MProtocol, MIndex, MModel) VALUES (" +
                        std::to_string(i + 1) + ", '" + c.name + "', 2, '127.0.0.1', " +
                        std::to_string(cgi_[i]->port()) + ", '127.0.0.1', " + std::to_string(onvif_[i]->port()) +
                        ", 'admin', " + testsupport::Quote(c.password) + ", 1, 1, -1, '" + c.model + "')");
        }
        storage_ = new testsupport::TempDir("videohub");
        hub_ = new DeskhubProcess(*hubDb_);
        if (!hub_->Start({{"DESKHUB_DRIVE_C", storage_->path()}})) {
            error_ = "deskhub does not start: " + hub_->Log();
            return;
        }
        // The re-streams and the stream rows exist once the server has read its cameras.
        if (!testsupport::WaitFor(
                [] {
                    return hubDb_->Scalar("SELECT COUNT(*) FROM orvserver.qmipc WHERE MIsConnected = 1 AND "
                                          "MIndex >= 0") == std::to_string(CAMERAS) &&
                           hubDb_->Scalar("SELECT COUNT(*) FROM orvserver.qmipcinfo") == std::to_string(2 * CAMERAS);
                },
                std::chrono::seconds(40)))
            error_ = "deskhub does not reach its cameras: " + hub_->Log();
    }
    static void TearDownTestSuite()
    {
        delete hub_;
        hub_ = nullptr;
        for (int i = 0; i < CAMERAS; i++) {
            delete cgi_[i];
            delete onvif_[i];
            cgi_[i] = nullptr;
            onvif_[i] = nullptr;
        }
        delete storage_;
        delete hubDb_;
        storage_ = nullptr;
        hubDb_ = nullptr;
        StopCameraManagers();
    }
    void SetUp() override
    {
        if (!error_.empty())
            GTEST_FAIL() << error_;
        FrameTest::SetUp();
        if (HasFatalFailure())
            return;
        server_ = AddHubServer(local_, "hub", *hub_, *hubDb_, kUser, kPassword);
        ASSERT_GT(server_, 0);
        Group("G", std::to_string(server_));
        context_->bLoginSuccess = 1;
        context_->bDirect3D = 0;
        // The link's liveness keeps the server answering the client.
        options_.link.timerThread = true;
        CMainFrame &frame = MakeFrame();
        frame.Start(true);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel") == std::to_string(CAMERAS); },
            std::chrono::seconds(20)))
            << "the start-up brings the server's cameras in as channels";
        frame.Registry().Load(frame.LocalDB());
    }
    void TearDown() override
    {
        dialog_.reset();
        FrameTest::TearDown();
    }

    // The dialog of a camera, shown, once its model is known (within the
    // query's time-outs).
    CCameraSetting *Open(int ipcId)
    {
        dialog_.reset();
        dialog_ = std::make_unique<CCameraSetting>(*frame_, server_, ipcId);
        dialog_->show();
        // The answer comes through the event loop, never before the dialog shows.
        EXPECT_FALSE(List(clientui::IDC_VIDEO_CODEC)->isEnabled()) << "the lists wait for the model";
        EXPECT_FALSE(List(clientui::IDC_VIDEO_STREAM)->isEnabled());
        EXPECT_TRUE(uitest::PumpUntil([&] { return dialog_->ModelKnown(); }, 6000)) << "the model query ends";
        return dialog_.get();
    }
    template <class T>
    T *Ctrl(unsigned id)
    {
        return clientui::FindCtrl<T>(dialog_.get(), id);
    }
    QComboBox *List(unsigned id) { return Ctrl<QComboBox>(id); }
    static std::string Hub(const std::string &sql) { return hubDb_->Scalar(sql); }
    // The client's own log files, all of them.
    std::string ClientLogs()
    {
        std::string all;
        for (const std::string &f : testsupport::FilesBelow(logs_.path(), ""))
            all += testsupport::ReadFile(f);
        return all;
    }
    // True once videoEncoderDone of this server was announced.
    bool EncoderDone(int ms)
    {
        return uitest::PumpUntil(
            [&] {
                for (const std::string &e : Events())
                    if (e == "videoEncoderDone(" + std::to_string(server_) + ")")
                        return true;
                return false;
            },
            ms);
    }
    static bool Logged(int camera, const std::string &text)
    {
        for (const std::string &line : cgi_[camera - 1]->RequestLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The moving box in the tile: found twice a second apart, elsewhere.
    // read gives what the tile shows now.
    static bool MovingBox(clientui::CVideoTile *tile, const std::function<QImage()> &read, std::string *why)
    {
        if (!uitest::PumpUntil([&] { return tile->Ctrl().FramesShown() > 2; }, 20000)) {
            *why = "no picture";
            return false;
        }
        const QRect all(0, 0, tile->width(), tile->height());
        const QRect a = tiletest::WhiteBox(read(), all);
        uitest::Pump(1000);
        const QRect b = tiletest::WhiteBox(read(), all);
        if (a.isNull() || b.isNull()) {
            *why = "no white box";
            return false;
        }
        if (a.center() == b.center()) {
            *why = "the box did not move";
            return false;
        }
        return true;
    }

    static testcam::TestCamera *camera_;
    static std::string error_;
    static testsupport::TestDatabase *hubDb_;
    static DeskhubProcess *hub_;
    static fakecgi::FakeCgiCamera *cgi_[CAMERAS];
    static onvifcam::FakeOnvifCamera *onvif_[CAMERAS];
    static testsupport::TempDir *storage_;
    int server_ = 0;
    std::unique_ptr<CCameraSetting> dialog_;
};

testcam::TestCamera *CameraVideoSettingsE2E::camera_ = nullptr;
std::string CameraVideoSettingsE2E::error_;
testsupport::TestDatabase *CameraVideoSettingsE2E::hubDb_ = nullptr;
DeskhubProcess *CameraVideoSettingsE2E::hub_ = nullptr;
fakecgi::FakeCgiCamera *CameraVideoSettingsE2E::cgi_[CAMERAS] = {};
onvifcam::FakeOnvifCamera *CameraVideoSettingsE2E::onvif_[CAMERAS] = {};
testsupport::TempDir *CameraVideoSettingsE2E::storage_ = nullptr;

} // namespace

TEST_F(CameraVideoSettingsE2E, EachModelGetsItsClassListsAndTheStoredValues)
{
    // The server read 1920*1080 at 25 and 4096 for the primary stream and
    // 640*360 at 15 and 512 for the secondary one from each camera.
    struct Case {
        int camera;
        int cls;
        const char *codecs, *sizes, *size, *rates, *subSizes, *subBits;
    } cases[] = {
        {PLAIN, 1, "H.264 MPEG4 MJPEG H.265", "1.3M(1280*960) 720P(1280*720) D1(704*576)", "1.3M(1280*960)", "30",
         "640*480 640*360 320*240 320*192", "16 32 64 128 192 256 320 384 448 512 768 1024"},
        {AMBA, 3, "H.264 MJPEG H.265",
         "3M(2048*1536) 1080P(1920*1080) 2M(1600*1200) 1.3M(1280*960) 720P(1280*720) D1(704*576)",
         "1080P(1920*1080)", "30", "704*576 640*480 640*360 352*288 320*240 320*192 320*176",
         "16 32 64 128 256 384 512 768 1024 1536 2048"},
        {HISI, 4, "H.264 MJPEG H.265",
         "4M(2592*1520) 3M(2304*1296) 1080P(1920*1080) 1.3M(1280*960) 720P(1280*720) D1(704*576)",
         "1080P(1920*1080)", "30", "704*576 640*480 640*360 352*288 320*240 320*192 320*176",
         "16 32 64 128 256 384 512 768 1024 1536 2048"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kCameras[c.camera - 1].model);
        cgi_[c.camera - 1]->ClearLog();
        CCameraSetting *d = Open(c.camera);
        EXPECT_EQ(kCameras[c.camera - 1].model, d->Model()) << "the camera's own answer";
        EXPECT_EQ(c.cls, d->ModelClass());
        EXPECT_EQ(0, d->WaitInfo());
        QComboBox *stream = List(clientui::IDC_VIDEO_STREAM), *codec = List(clientui::IDC_VIDEO_CODEC),
                  *size = List(clientui::IDC_VIDEO_FRAME_SIZE), *rate = List(clientui::IDC_VIDEO_FRAME_RATE),
                  *bits = List(clientui::IDC_VIDEO_BIT_RATE);
        EXPECT_TRUE(stream->isEnabled()) << "the camera has a secondary stream";
        EXPECT_EQ(c.codecs, Items(codec));
        EXPECT_EQ("H.264", Shown(codec));
        EXPECT_EQ(c.sizes, Items(size));
        EXPECT_EQ(c.size, Shown(size));
        EXPECT_EQ(c.rates, rate->itemText(rate->count() - 1).toStdString());
        EXPECT_EQ("25", Shown(rate));
        EXPECT_EQ("4096", Shown(bits));
        EXPECT_FALSE(Ctrl<QPushButton>(clientui::IDC_VIDEO_APPLY)->isEnabled());

        Choose(stream, "Secondary Stream");
        EXPECT_EQ(c.subSizes, Items(size));
        EXPECT_EQ("640*360", Shown(size));
        EXPECT_EQ("15", Shown(rate));
        EXPECT_EQ(c.subBits, Items(bits));
        EXPECT_EQ("512", Shown(bits));
        Choose(codec, "MJPEG");
        EXPECT_FALSE(bits->isEnabled()) << "MJPEG has no bit rate";
        EXPECT_EQ("512", Shown(bits));
        Choose(stream, "Primary Stream");
        Choose(codec, "MJPEG");
        EXPECT_FALSE(bits->isEnabled());
        EXPECT_EQ("4096", Shown(bits));
        EXPECT_TRUE(Ctrl<QPushButton>(clientui::IDC_VIDEO_APPLY)->isEnabled());
        dialog_->reject();
    }
    // The query's password reached the camera (it answered) encoded, and no
    // log holds it.
    bool asked = false;
    for (const std::string &line : cgi_[PLAIN - 1]->RequestLines()) {
        if (line.find("paratest=productmodel") == std::string::npos)
            continue;
        asked = true;
        EXPECT_NE(std::string::npos, line.find("&pwd=%50%77%40%3A%2F%23%39")) << line;
        EXPECT_EQ(std::string::npos, line.find(kOddPassword)) << line;
    }
    EXPECT_TRUE(asked);
    EXPECT_EQ(std::string::npos, ClientLogs().find(kOddPassword));
    EXPECT_EQ(std::string::npos, ClientLogs().find("%40%3A%2F%23"));
    EXPECT_EQ(std::string::npos, hub_->Log().find(kOddPassword));

    // A camera that does not answer its model query: the stored model once
    // the query's time-outs have passed, the dialog live meanwhile.
    hubDb_->Sql("UPDATE orvserver.qmipc SET MModel = 'RE-Z4102B' WHERE MIPCID = " + std::to_string(HISI));
    cgi_[HISI - 1]->SetMode("stall paratest=productmodel&user=admin&pwd=%70%77 HTTP\n");
    const auto start = std::chrono::steady_clock::now();
    dialog_ = std::make_unique<CCameraSetting>(*frame_, server_, HISI);
    CCameraSetting *d = dialog_.get();
    d->show();
    // A change meanwhile enables no Apply: the lists are empty still.
    QTest::mouseClick(Ctrl<QCheckBox>(clientui::IDC_VIDEO_TIME_SHOWN), Qt::LeftButton);
    uitest::Pump(300);
    EXPECT_FALSE(d->ModelKnown());
    EXPECT_FALSE(Ctrl<QPushButton>(clientui::IDC_VIDEO_APPLY)->isEnabled());
    EXPECT_TRUE(uitest::PumpUntil([&] { return d->ModelKnown(); }, 6000));
    const auto took = std::chrono::steady_clock::now() - start;
    cgi_[HISI - 1]->SetMode("");
    hubDb_->Sql("UPDATE orvserver.qmipc SET MModel = 'RE-Z4101B' WHERE MIPCID = " + std::to_string(HISI));
    EXPECT_EQ("RE-Z4102B", d->Model());
    EXPECT_EQ(4, d->ModelClass());
    EXPECT_GE(took, std::chrono::milliseconds(2000)) << "the query waited for its time-out";
    EXPECT_TRUE(List(clientui::IDC_VIDEO_CODEC)->isEnabled());
}

TEST_F(CameraVideoSettingsE2E, ApplyReachesTheCamerasAndTheAnswerRestartsThePreview)
{
    uitest::Boxes boxes;
    // On the display a box waits for its answer: OK.
    boxes.answers = {{"720002", 1}, {"720003", 1}};
    CCameraSetting *d = Open(PLAIN);
    // The preview: the test camera's moving box through deskhub's re-stream.
    std::string why;
    clientui::CVideoTile *tile = d->Tile();
    ASSERT_EQ(clientui::TILE_RASTER, tile->RenderMode());
    EXPECT_TRUE(MovingBox(tile, [tile] { return tile->GrabPicture(); }, &why)) << why;

    QCheckBox *shown = Ctrl<QCheckBox>(clientui::IDC_VIDEO_TITLE_SHOWN);
    QLineEdit *title = Ctrl<QLineEdit>(clientui::IDC_VIDEO_TITLE);
    QPushButton *apply = Ctrl<QPushButton>(clientui::IDC_VIDEO_APPLY);
    auto type = [&](const QString &text) {
        if (!shown->isChecked())
            QTest::mouseClick(shown, Qt::LeftButton);
        title->clear();
        QTest::keyClicks(title, text);
    };
    auto requests = [&] { return Scalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MFun = 13"); };
    const std::string before = requests();
    // Titles the camera cannot take are refused; nothing is sent and OK keeps the dialog.
    struct Refused {
        const char *title, *box;
    } refused[] = {{"a=b", "720002"}, {"50%", "720002"}, {"   ", "720003"}};
    for (const Refused &r : refused) {
        boxes.Clear();
        type(r.title);
        ASSERT_TRUE(apply->isEnabled());
        QTest::mouseClick(Ctrl<QPushButton>(1), Qt::LeftButton);
        EXPECT_TRUE(boxes.Saw(r.box)) << r.title;
        EXPECT_EQ(0, d->ApplyResult()) << r.title;
        EXPECT_TRUE(d->isVisible()) << r.title;
    }
    EXPECT_EQ(before, requests());
    EXPECT_EQ(22, title->maxLength());

    // H.265 goes to the camera through the camera SDK, the title as typed.
    type("It's");
    Choose(List(clientui::IDC_VIDEO_CODEC), "H.265");
    Choose(List(clientui::IDC_VIDEO_FRAME_SIZE), "720P(1280*720)");
    Choose(List(clientui::IDC_VIDEO_FRAME_RATE), "20");
    Choose(List(clientui::IDC_VIDEO_BIT_RATE), "2048");
    Choose(List(clientui::IDC_VIDEO_TITLE_POS), "Bottom-Right");
    cgi_[PLAIN - 1]->ClearLog();
    Events();
    auto opened = [&] {
        const std::string logs = ClientLogs();
        int n = 0;
        for (size_t at = logs.find("====Video Setting===="); at != std::string::npos;
             at = logs.find("====Video Setting====", at + 1))
            n++;
        return n;
    };
    const int openings = opened();
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(1, d->ApplyResult());
    EXPECT_FALSE(apply->isEnabled());
    ASSERT_TRUE(EncoderDone(30000)) << "107 from the server" << hub_->Log();
    fakecgi::FakeCgiCamera &cam = *cgi_[PLAIN - 1];
    EXPECT_TRUE(Logged(PLAIN, "action=set.video.general"));
    EXPECT_EQ("3", cam.Value("maincodec"));
    EXPECT_EQ("19", cam.Value("framerate1")) << "the camera counts its rates from 0";
    EXPECT_EQ("2048", cam.Value("bitrate1"));
    EXPECT_EQ("1280", cam.Value("media_profile_resolution_width_0"));
    EXPECT_EQ("720", cam.Value("media_profile_resolution_height_0"));
    EXPECT_EQ("It's", cam.Value("overlaytext1")) << "no backslash before the quote";
    EXPECT_EQ("1", cam.Value("textenable1"));
    EXPECT_EQ("3", cam.Value("textposition1"));
    EXPECT_EQ("3|1280*720|20|2048|It's", Hub("SELECT CONCAT_WS('|', MCodec, MResolution, MFrameRate, MBitrate, "
                                             "MOSDTitleText) FROM orvserver.qmipcinfo WHERE MIPCID = 1 AND "
                                             "MStreamType = 0"));
    // The answer restarts the preview, which shows the camera again.
    EXPECT_TRUE(uitest::PumpUntil([&] { return opened() == openings + 1; }, 5000));
    const uint64_t frames = d->Tile()->Ctrl().FramesShown();
    EXPECT_TRUE(uitest::PumpUntil([&] { return d->Tile()->Ctrl().FramesShown() > frames + 2; }, 15000));
    QTest::mouseClick(Ctrl<QPushButton>(1), Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, d->result()) << "OK with nothing left to apply closes";

    // Other codecs go through ONVIF.
    d = Open(AMBA);
    Choose(List(clientui::IDC_VIDEO_FRAME_SIZE), "720P(1280*720)");
    Choose(List(clientui::IDC_VIDEO_FRAME_RATE), "10");
    Choose(List(clientui::IDC_VIDEO_BIT_RATE), "1024");
    onvif_[AMBA - 1]->ClearLog();
    Events();
    QTest::mouseClick(Ctrl<QPushButton>(clientui::IDC_VIDEO_APPLY), Qt::LeftButton);
    ASSERT_TRUE(EncoderDone(30000)) << hub_->Log();
    std::vector<onvifcam::Request> set = onvif_[AMBA - 1]->Requests("SetVideoEncoderConfiguration");
    ASSERT_EQ(1u, set.size());
    EXPECT_EQ("H264", set[0].Arg("Configuration/Encoding"));
    EXPECT_EQ("1280", set[0].Arg("Configuration/Resolution/Width"));
    EXPECT_EQ("10", set[0].Arg("Configuration/RateControl/FrameRateLimit"));
    EXPECT_EQ("1024", set[0].Arg("Configuration/RateControl/BitrateLimit"));
    // OK with a change not applied yet applies it, then closes (the answer
    // then finds no dialog).
    Choose(List(clientui::IDC_VIDEO_BIT_RATE), "512");
    QTest::mouseClick(Ctrl<QPushButton>(1), Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, d->result());
    EXPECT_TRUE(testsupport::WaitFor(
        [] {
            for (const onvifcam::Request &r : onvif_[AMBA - 1]->Requests("SetVideoEncoderConfiguration"))
                if (r.Arg("Configuration/RateControl/BitrateLimit") == "512")
                    return true;
            return false;
        },
        std::chrono::seconds(20)));
    EXPECT_FALSE(EncoderDone(500)) << "107 reaches no closed dialog";
}

TEST_F(CameraVideoSettingsE2E, ACameraTheServerHasNotReadFillsItsListsOnceItHas)
{
    hubDb_->Sql("DELETE FROM orvserver.qmipcinfo WHERE MIPCID = " + std::to_string(HISI));
    CCameraSetting *d = Open(HISI);
    d->WaitInfoTimer().stop();
    EXPECT_EQ(1, d->WaitInfo());
    EXPECT_EQ("H.264", Shown(List(clientui::IDC_VIDEO_CODEC)));
    EXPECT_EQ("4M(2592*1520)", Shown(List(clientui::IDC_VIDEO_FRAME_SIZE))) << "no row: the first size";
    EXPECT_FALSE(List(clientui::IDC_VIDEO_STREAM)->isEnabled()) << "no secondary row";
    d->WaitInfoTick();
    EXPECT_EQ(1, d->WaitInfo()) << "no limit: it waits on";
    // Command 51 has the server read the camera again.
    ASSERT_EQ(0, frame_->Link().SendGetIpcInfoMsgToServer(server_, HISI));
    EXPECT_TRUE(uitest::PumpUntil(
        [&] {
            d->WaitInfoTick();
            return d->WaitInfo() == 0;
        },
        20000));
    EXPECT_EQ("1080P(1920*1080)", Shown(List(clientui::IDC_VIDEO_FRAME_SIZE)));
    EXPECT_EQ("25", Shown(List(clientui::IDC_VIDEO_FRAME_RATE)));
    EXPECT_EQ("4096", Shown(List(clientui::IDC_VIDEO_BIT_RATE)));
    EXPECT_TRUE(List(clientui::IDC_VIDEO_STREAM)->isEnabled());
    // Closing asks the server to read the camera again.
    hubDb_->Sql("DELETE FROM orvserver.qmipcinfo WHERE MIPCID = " + std::to_string(HISI));
    d->reject();
    EXPECT_TRUE(testsupport::WaitFor(
        [] { return Hub("SELECT COUNT(*) FROM orvserver.qmipcinfo WHERE MIPCID = " + std::to_string(HISI)) == "2"; },
        std::chrono::seconds(20)));
}

TEST_F(CameraVideoSettingsE2E, TheGlTileShowsTheMovingBoxOnTheDisplay)
{
    if (!g_NoDisplay.empty())
        GTEST_SKIP() << g_NoDisplay;
    context_->bDirect3D = 1;
    CCameraSetting *d = Open(AMBA);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    clientui::CVideoTile *tile = d->Tile();
    ASSERT_EQ(clientui::TILE_GL, tile->RenderMode());
    // What the display shows at the tile's place.
    auto shown = [tile] {
        const testsupport::XwdDump root = g_Xvfb->Root();
        QImage image(tile->width(), tile->height(), QImage::Format_RGB32);
        image.fill(Qt::black);
        if (!root.valid())
            return image;
        const QPoint origin = tile->mapToGlobal(QPoint(0, 0));
        for (int y = 0; y < tile->height(); y++)
            for (int x = 0; x < tile->width(); x++)
                image.setPixelColor(x, y, root.At(origin + QPoint(x, y)));
        return image;
    };
    std::string why;
    EXPECT_TRUE(MovingBox(tile, shown, &why)) << why;
}

int main(int argc, char **argv)
{
    return RunSuiteOnXvfb(argc, argv, g_Xvfb, g_NoDisplay, {"1280x720x24"});
}
