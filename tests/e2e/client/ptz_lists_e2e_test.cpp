// The PTZ preset and patrol pages, standing alone in their own windows, on the
// real server link of a main frame logged in to a deskhub whose type-1
// cameras are fake ONVIF cameras: lists, Call/Set/Delete/Rename, the patrol
// editor's points, and the answers that must not be shown.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include "CLanguage.h"
#include "DeskhubProcess.h"
#include "FakeOnvifCamera.h"
#include "FrameTest.h"
#include "PtzPatrolDlg.h"
#include "PtzPatrolEditDlg.h"
#include "PtzPresetDlg.h"
#include "RenamePtzPresetDlg.h"
#include "WindowHelpers.h"

using namespace clientui;

namespace {

const int kWaitMs = 15000;

class PtzListsOnDeskhub : public FrameTest {
protected:
    void SetUp() override
    {
        setenv("ORV_PROGRAM_DIR", program_.path().c_str(), 1);
        FrameTest::SetUp();
        // The liveness keeps the login for the whole case.
        options_.link.timerThread = true;
        SetBoxAnswerer([this](const std::string &id, const QString &) {
            boxes_.push_back(id);
            return (int)BOX_ANSWER_YES;
        });
    }
    void TearDown() override
    {
        SetBoxAnswerer(nullptr);
        FrameTest::TearDown();
        hub_.Stop();
        for (auto &c : cams_)
            c->Stop();
    }

    // Fake cameras as the server's type-1 cameras 1, 2, ... (not relayed:
    // the PTZ requests read the row all the same), then deskhub and the
    // frame logged in to it.
    void StartHub(const std::vector<std::vector<std::string>> &cameras)
    {
        ASSERT_EQ(0, testsupport::ClearCamerasAndRecordings(*db_));
        int id = 1;
        for (const auto &extra : cameras) {
            cams_.emplace_back(new onvifcam::FakeOnvifCamera);
            onvifcam::Options o;
            o.user = "admin";
            o.password = "pw";
            o.extra = extra;
            ASSERT_TRUE(cams_.back()->Start(o)) << cams_.back()->error();
            ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MIPCIP, MOnvifIP, "
                                  "MOnvifPort, MUserName, MPassword, MEnable, MIndex) VALUES (" +
                                  std::to_string(id) + ", 'dome" + std::to_string(id) +
                                  "', 1, '127.0.0.1', '127.0.0.1', " + std::to_string(cams_.back()->port()) +
                                  ", 'admin', 'pw', 0, -1)"));
            id++;
        }
        testsupport::AddUser(*db_, "ptzop", "ptzPass1", 0);
        e2e::FreshServerPort(*db_);
        ASSERT_TRUE(hub_.Start()) << hub_.Log();
        NvrRow row = {};
        snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
        snprintf(row.MNvrName, sizeof row.MNvrName, "hub");
        snprintf(row.MNvrUser, sizeof row.MNvrUser, "ptzop");
        snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "ptzPass1");
        row.MNvrPort = hub_.port();
        row.MSqlPort = db_->port();
        row.MRtspPort = hub_.rtspPort();
        row.MStatus = 1;
        serverId_ = local_.DBAddNvrInfo(&row);
        ASSERT_GT(serverId_, 0);
        Group("G", std::to_string(serverId_));
        context_->bLoginSuccess = 1;
        // The login answer, as the server dialogs are told it: from then on
        // the server takes this client's requests.
        QObject loginWatch;
        context_->dialogs.Register(clientcore::DialogSlot::SrvAddDlg, &loginWatch);
        MakeFrame().Start(true);
        const std::string accepted = "serverLoginResult(" + std::to_string(hub_.port()) + ",1)";
        bool seen = false;
        bool ok = Wait([&] {
            for (const std::string &e : Events())
                seen = seen || e == accepted;
            return seen && frame_->GetServerDB(serverId_, 1) != nullptr;
        });
        context_->dialogs.Unregister(clientcore::DialogSlot::SrvAddDlg, &loginWatch);
        ASSERT_TRUE(ok) << "the server connects";
    }

    static bool Wait(const std::function<bool()> &done, int ms = kWaitMs)
    {
        return QTest::qWaitFor(done, ms);
    }
    // The page's selection as the pad gives it.
    template <class Page>
    void Select(Page &page, int camera, bool ptz)
    {
        page.SetPtzFlag(ptz);
        page.SetCameraId(camera);
        page.SetServerId(serverId_, 0);
    }
    static int SetCount(const PtzPresetDlg &page)
    {
        int n = 0;
        for (const auto &r : page.Rows())
            n += r.bSet;
        return n;
    }
    static void SelectRow(CReportCtrl *list, int row)
    {
        list->clearSelection();
        list->SetItemSelected(row, true);
    }
    onvifcam::FakeOnvifCamera &Cam(int id) { return *cams_[(size_t)id - 1]; }
    bool CamGets(int id, const std::string &op, const std::string &path = "", const std::string &value = "")
    {
        return Wait([&] {
            for (const auto &r : Cam(id).Requests(op))
                if (path.empty() || r.Arg(path) == value)
                    return true;
            return false;
        });
    }

    testsupport::TempDir program_{"ptzprog"};
    e2e::DeskhubProcess hub_;
    std::vector<std::unique_ptr<onvifcam::FakeOnvifCamera>> cams_;
    int serverId_ = 0;
    std::vector<std::string> boxes_;
};

TEST_F(PtzListsOnDeskhub, PresetsFollowTheCameraAndItsChanges)
{
    StartHub({{"--preset-count", "255", "--preset-unnamed-every", "2"},
              {"--presets", "1=Hall;2=Yard;3=Dock"},
              {"--preset-count", "255", "--late", "GetPresets=1.5"}});
    PtzPresetDlg page(*frame_);
    page.resize(220, 400);
    page.show();

    // 255 presets come as two datagrams; the named ones are set.
    Select(page, 1, true);
    ASSERT_TRUE(Wait([&] { return page.Rows().size() == 255 && SetCount(page) == 128; })) << hub_.Log();
    EXPECT_EQ(QString("001"), page.List()->GetItemText(0, 0));
    EXPECT_EQ(QString("P001"), page.List()->GetItemText(0, 1));
    EXPECT_EQ(QString("Preset 2"), page.List()->GetItemText(1, 1));
    EXPECT_EQ(QString("P255"), page.List()->GetItemText(254, 1));

    // Buttons follow the row: an unset preset offers Set only.
    SelectRow(page.List(), 1);
    EXPECT_TRUE(page.Button(IDC_PRESET_SET)->isVisibleTo(&page));
    EXPECT_FALSE(page.Button(IDC_PRESET_CALL)->isVisibleTo(&page));
    EXPECT_FALSE(page.RenameRow(1)) << "no menu for a preset that is not set";

    // Set, Call and Delete reach the camera and the list follows.
    size_t asked = Cam(1).Requests("GetPresets").size();
    QTest::mouseClick(page.Button(IDC_PRESET_SET), Qt::LeftButton);
    EXPECT_TRUE(CamGets(1, "SetPreset", "PresetToken", "2"));
    EXPECT_TRUE(Wait([&] { return Cam(1).Requests("GetPresets").size() > asked; })) << "the list is asked again";
    ASSERT_TRUE(Wait([&] { return !page.Pending() && page.Rows().size() == 255; }));
    SelectRow(page.List(), 2);
    EXPECT_TRUE(page.Button(IDC_PRESET_CALL)->isVisibleTo(&page));
    QTest::mouseClick(page.Button(IDC_PRESET_CALL), Qt::LeftButton);
    EXPECT_TRUE(CamGets(1, "GotoPreset", "PresetToken", "3"));
    QTest::mouseClick(page.Button(IDC_PRESET_DELETE), Qt::LeftButton);
    EXPECT_TRUE(CamGets(1, "RemovePreset", "PresetToken", "3"));
    ASSERT_TRUE(Wait([&] { return page.Rows().size() == 255 && !page.Rows()[2].bSet; }));
    EXPECT_EQ(QString("Preset 3"), page.List()->GetItemText(2, 1)) << "a deleted preset's name does not stay";

    // A rename right after Call: the name goes as UTF-8, the list shows it.
    SelectRow(page.List(), 0);
    QTest::mouseClick(page.Button(IDC_PRESET_CALL), Qt::LeftButton);
    const QString name = QString::fromUtf8("  Tor \xe5\x8c\x97  ");
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<RenamePtzPresetDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(nullptr, dlg);
        // A name over 255 bytes of UTF-8 is refused whole, never cut.
        dlg->Edit()->insert(QString(86, QChar(0x9580)));
        EXPECT_TRUE(dlg->Edit()->text().isEmpty());
        dlg->Edit()->insert(QString(85, QChar(0x9580)));
        EXPECT_EQ(85, dlg->Edit()->text().size());
        dlg->Edit()->setText("   ");
        dlg->OnOK();
        EXPECT_TRUE(dlg->isVisible()) << "a blank name is refused";
        dlg->Edit()->setText(name);
        dlg->OnOK();
    });
    boxes_.clear();
    EXPECT_TRUE(page.RenameRow(0));
    EXPECT_EQ(std::vector<std::string>{"950005"}, boxes_);
    EXPECT_TRUE(CamGets(1, "SetPreset", "PresetName", "Tor \xe5\x8c\x97"));
    EXPECT_TRUE(Wait([&] { return page.Rows().size() == 255 && page.Rows()[0].name == "Tor \xe5\x8c\x97"; }));

    // From 255 named presets to a camera of 3 while the first answer is late:
    // only the 3 are set.
    Select(page, 3, true);
    Select(page, 2, true);
    // The server answers for all 255 presets it asks every camera for.
    ASSERT_TRUE(Wait([&] { return SetCount(page) == 3 && page.Rows()[2].name == "Dock"; })) << hub_.Log();
    EXPECT_EQ(QString("Dock"), page.List()->GetItemText(2, 1));
    EXPECT_TRUE(CamGets(3, "GetPresets")) << "the late camera was asked";
    QTest::qWait(200);    // its answer came first, and was dropped
    EXPECT_EQ(3, SetCount(page));

    // Strangers' datagrams, and the server's own answers nobody asked for
    // (short, over-counted), change nothing and crash nothing.
    PresetEntry one[1] = {{1, "Intruder"}};
    e2e::TestClient stranger;
    stranger.Send("127.0.0.1", options_.link.settings.udpPort, EncodePresetList(0, 1, 1, 2, one));
    Datagram shortOne = EncodePresetList(0, 1, 1, 2, one);
    shortOne.resize(30);
    Datagram overCounted = EncodePresetList(0, 1, 1, 2, one);
    const int many = 100000;
    memcpy(overCounted.data() + off::PL_COUNT, &many, 4);
    for (const Datagram &d : {EncodePresetList(0, 1, 1, 2, one), shortOne, overCounted})
        frame_->ProcessCtrlMessage(Message(d, serverId_, hub_.port()));
    QTest::qWait(300);
    EXPECT_EQ(3, SetCount(page));
    EXPECT_EQ(QString("Hall"), page.List()->GetItemText(0, 1));
}

TEST_F(PtzListsOnDeskhub, OwnModelsAndCamerasWithoutPtz)
{
    StartHub({{"--presets", "33=Cam33;1=One"}, {"--no-ptz"}});
    std::string lang = program_.path() + "/Lang";
    mkdir(lang.c_str(), 0700);
    testsupport::WriteFile(lang + "/a_deutsch.lng", "[LANGUAGE]\nLanguage=Deutsch\nLangID=1031\n[PROMPT]\n"
                                                    "955000=Eingang\n955019=Garten\n950003=Punkt\n951000=Weg\n");
    testsupport::WriteFile(lang + "/Language.ini", "[Main]\nLanguage=1031\n");
    CLanguage::LoadLanguage();
    {
        PtzPresetDlg presets(*frame_);
        PtzPatrolDlg patrols(*frame_);
        presets.show();
        patrols.show();

        // One of the maker's own models: presets 33..52 carry the language's
        // texts ("Preset" where it has none) and count as set.
        presets.SetOwnModel(true);
        Select(presets, 1, true);
        ASSERT_TRUE(Wait([&] { return presets.Rows().size() == 255 && SetCount(presets) == 21; })) << hub_.Log();
        EXPECT_EQ(QString("Eingang"), presets.List()->GetItemText(32, 1));
        EXPECT_EQ(QString("Preset"), presets.List()->GetItemText(33, 1));
        EXPECT_EQ(QString("Garten"), presets.List()->GetItemText(51, 1));
        EXPECT_EQ(QString("One"), presets.List()->GetItemText(0, 1));
        EXPECT_EQ(QString("Punkt 2"), presets.List()->GetItemText(1, 1));

        // Without a PTZ service: the default lists, and nothing asked. The
        // server writes a log row for each list request it takes.
        const std::string serverPtzRows = "SELECT COUNT(*) FROM orvserver.qmlog WHERE MFun = 12";
        ASSERT_TRUE(Wait([&] { return Scalar(serverPtzRows) != "0"; })) << "the own model's request was logged";
        const std::string rowsBefore = Scalar(serverPtzRows);
        Cam(2).ClearLog();
        presets.SetOwnModel(false);
        Select(presets, 2, false);
        Select(patrols, 2, false);
        EXPECT_EQ(255u, presets.Rows().size());
        EXPECT_EQ(0, SetCount(presets));
        EXPECT_EQ(QString("Punkt 255"), presets.List()->GetItemText(254, 1));
        ASSERT_EQ(8, patrols.List()->GetItemCount());
        EXPECT_EQ(QString("Weg 8"), patrols.List()->GetItemText(7, 1));
        for (const auto &r : patrols.Rows())
            EXPECT_FALSE(r.bExists);
        presets.ApplyLanguage();
        patrols.ApplyLanguage();
        QTest::qWait(500);
        EXPECT_TRUE(Cam(2).Requests().empty()) << "the camera was asked nothing";
        EXPECT_EQ(rowsBefore, Scalar(serverPtzRows)) << "deskhub was sent no list request";
        EXPECT_EQ(255u, presets.Rows().size());
    }
    unlink((lang + "/Language.ini").c_str());
    unlink((lang + "/a_deutsch.lng").c_str());
    CLanguage::LoadLanguage();
}

// Runs fn on the editor once its modal loop runs.
void WhileOpen(PtzPatrolDlg &page, std::function<void(CEditPatrolDlg &)> fn)
{
    page.SetEditorHook([fn](CEditPatrolDlg &editor) {
        CEditPatrolDlg *e = &editor;
        QTimer::singleShot(0, e, [fn, e] { fn(*e); });
    });
}

TEST_F(PtzListsOnDeskhub, PatrolsStartStopEditAndDelete)
{
    const std::string presets = "--preset-count";
    StartHub({{presets, "6", "--tours", "2=Tour_2@Idle|1:0.5:10;3=@Touring"},
              {presets, "6", "--tours", "1=Tour_1@Idle|1:0.5:10", "--fail-tour-change"}});
    PtzPatrolDlg page(*frame_);
    page.resize(220, 300);
    page.show();

    // Tours 2 and 3 only, 3 without a name: only 2 exists.
    Select(page, 1, true);
    auto exists = [&](int patrol) { return page.Rows()[(size_t)patrol - 1].bExists; };
    ASSERT_TRUE(Wait([&] { return exists(2); })) << hub_.Log();
    for (int n : {1, 3, 4, 5, 6, 7, 8})
        EXPECT_FALSE(exists(n)) << "patrol " << n;

    SelectRow(page.List(), 1);
    EXPECT_TRUE(page.Button(IDC_PATROL_CALL)->isVisibleTo(&page));
    EXPECT_TRUE(page.Button(IDC_PATROL_DELETE)->isVisibleTo(&page));
    QTest::mouseClick(page.Button(IDC_PATROL_CALL), Qt::LeftButton);
    EXPECT_TRUE(CamGets(1, "OperatePresetTour", "Operation", "Start"));
    EXPECT_TRUE(page.Button(IDC_PATROL_STOP)->isVisibleTo(&page));
    QTest::mouseClick(page.Button(IDC_PATROL_STOP), Qt::LeftButton);
    EXPECT_TRUE(CamGets(1, "OperatePresetTour", "Operation", "Stop"));

    // The editor: the camera's point, two more, Up and Down and a "20s"
    // time; the camera gets the points in row order within its ranges.
    bool edited = false;
    WhileOpen(page, [&](CEditPatrolDlg &e) {
        ASSERT_TRUE(Wait([&] { return e.Points().Count() == 1; }));
        EXPECT_EQ(QString("20"), e.List()->GetItemText(0, 3)) << "speed 0.5 of the camera's 0..1";
        EXPECT_EQ(QString("10"), e.List()->GetItemText(0, 2));
        e.OnAdd();
        e.OnAdd();
        e.SelectRow(1);
        e.PresetChoice()->setCurrentIndex(2);    // preset 3
        e.SpeedChoice()->setCurrentIndex(39);    // speed 40
        e.SelectRow(2);
        e.PresetChoice()->setCurrentIndex(3);    // preset 4
        e.TimeEdit()->clear();
        QTest::keyClicks(e.TimeEdit(), "20s");
        EXPECT_EQ(QString("20s"), e.List()->GetItemText(2, 2));
        e.SelectRow(1);
        e.SelectRow(2);
        EXPECT_EQ(QString("20"), e.TimeEdit()->text());
        e.OnUp();                                // 1, 4, 3
        EXPECT_EQ(1, e.List()->GetNextSelectedItem(-1));
        e.SelectRow(0);
        e.OnDown();                              // 4, 1, 3
        EXPECT_FALSE(e.Button(IDC_PATROL_UP)->isEnabled() && e.List()->GetNextSelectedItem(-1) == 0);
        EXPECT_EQ(QString("1"), e.List()->GetItemText(0, 0));
        EXPECT_EQ(QString("4"), e.List()->GetItemText(0, 1));
        e.OnOK();
        edited = true;
    });
    QTest::mouseClick(page.Button(IDC_PATROL_SET), Qt::LeftButton);
    EXPECT_TRUE(edited);
    ASSERT_TRUE(CamGets(1, "ModifyPresetTour"));
    std::vector<std::string> presetsSent, speeds, stays;
    const onvifcam::Request modify = Cam(1).Requests("ModifyPresetTour").back();
    for (const auto &kv : modify.args) {
        if (kv.first == "PresetTour/TourSpot/PresetDetail/PresetToken")
            presetsSent.push_back(kv.second);
        if (kv.first == "PresetTour/TourSpot/Speed/PanTilt@x")
            speeds.push_back(kv.second);
        if (kv.first == "PresetTour/TourSpot/StayTime")
            stays.push_back(kv.second);
    }
    EXPECT_EQ((std::vector<std::string>{"4", "1", "3"}), presetsSent);
    EXPECT_EQ((std::vector<std::string>{"0.75", "0.5", "1"}), speeds) << "speeds 30, 20, 40 of 40";
    EXPECT_EQ((std::vector<std::string>{"PT20S", "PT10S", "PT15S"}), stays);

    // Delete on the page; then a new patrol 5 made and emptied again: the
    // emptied one is deleted at once.
    ASSERT_TRUE(Wait([&] { return exists(2); })) << hub_.Log();
    SelectRow(page.List(), 1);
    QTest::mouseClick(page.Button(IDC_PATROL_DELETE), Qt::LeftButton);
    EXPECT_TRUE(CamGets(1, "RemovePresetTour"));
    WhileOpen(page, [&](CEditPatrolDlg &e) {
        e.OnAdd();
        e.OnOK();
    });
    SelectRow(page.List(), 4);
    QTest::mouseClick(page.Button(IDC_PATROL_SET), Qt::LeftButton);
    ASSERT_TRUE(Wait([&] { return exists(5); })) << hub_.Log();
    Cam(1).ClearLog();
    bool closedAtOnce = false;
    WhileOpen(page, [&](CEditPatrolDlg &e) {
        ASSERT_TRUE(Wait([&] { return e.Points().Count() == 1; }));
        e.SelectRow(0);
        e.OnDelete();
        EXPECT_EQ(0, e.Points().Count());
        e.OnOK();
        closedAtOnce = !e.isVisible();
    });
    SelectRow(page.List(), 4);
    QTest::mouseClick(page.Button(IDC_PATROL_SET), Qt::LeftButton);
    EXPECT_TRUE(closedAtOnce);
    EXPECT_TRUE(CamGets(1, "RemovePresetTour"));
    EXPECT_TRUE(Cam(1).Requests("ModifyPresetTour").empty());

    // A camera refusing the change: the editor stays open with its message;
    // a 49th point is refused.
    Select(page, 2, true);
    ASSERT_TRUE(Wait([&] { return exists(1); }));
    bool stayed = false;
    WhileOpen(page, [&](CEditPatrolDlg &e) {
        ASSERT_TRUE(Wait([&] { return e.Points().Count() == 1; }));
        boxes_.clear();
        e.OnOK();
        ASSERT_TRUE(Wait([&] { return !boxes_.empty(); }));
        EXPECT_EQ(std::vector<std::string>{"951002"}, boxes_);
        stayed = e.isVisible();
        for (int i = 0; i < 60; i++)
            e.OnAdd();
        EXPECT_EQ(48, e.Points().Count());
        EXPECT_FALSE(e.Button(IDC_PATROL_ADD)->isEnabled());
        e.SelectRow(47);
        e.OnDelete();
        EXPECT_TRUE(e.Button(IDC_PATROL_ADD)->isEnabled());
        e.reject();
    });
    SelectRow(page.List(), 0);
    QTest::mouseClick(page.Button(IDC_PATROL_SET), Qt::LeftButton);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(CamGets(2, "ModifyPresetTour"));
}

} // namespace
