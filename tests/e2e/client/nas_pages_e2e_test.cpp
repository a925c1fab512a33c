// The network storage list and unit dialog over a frame logged in to a real
// deskhub, which checks each share with smbclient against a real smbd and
// mounts it through the recording stand-in for mount.cifs (this kernel has
// no CIFS; deskhub runs in a mount namespace of its own). Its drives D:, E:
// and Z: are folders of the test. A second server is a bare UDP peer: what
// the list sends it is read there, and what it answers is its own.
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "CMainFrame.h"
#include "CNasConfigDlg.h"
#include "CNasUnitSetting.h"
#include "CReportCtrl.h"
#include "CmsUsers.h"
#include "PeripheryE2E.h"
#include "QmLogRow.h"
#include "SuiteHubTest.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

const char kHost[] = "127.0.0.1";
const char kFakeMount[] = PEERS_DIR "/fakemount/fake_mount_cifs.py";
const char kShare[] = "\\\\127.0.0.1\\video";

class NasPages : public SuiteHubTest {
protected:
    static void SetUpTestSuite()
    {
        if (!testsupport::IsRoot())
            return;
        smb_ = new e2e::SmbPeer;
        folders_ = new testsupport::TempDir("nasdrives");
        if (!smb_->Start())
            return;
        std::map<std::string, std::string> env = {{"DESKHUB_MOUNT_CIFS", kFakeMount},
                                                  {"DESKHUB_SMB_PORT", std::to_string(smb_->port())},
                                                  {"FAKE_CIFS_ROOT", smb_->share()},
                                                  {"FAKE_CIFS_RECORD", *folders_ / "calls"}};
        for (const char *l : {"D", "E", "Z"}) {
            e2e::MakeFolders(*folders_ / l);
            env[std::string("DESKHUB_DRIVE_") + l] = *folders_ / l;
        }
        hub_ = new e2e::DeskhubProcess;
        e2e::FreshServerPort(testsupport::TestDatabase::Shared());
        started_ = hub_->Start(env, {"unshare", "--mount", "--propagation", "private"});
    }
    static void TearDownTestSuite()
    {
        SuiteHubTest::TearDownTestSuite();
        delete smb_;
        smb_ = nullptr;
        delete folders_;
        folders_ = nullptr;
    }
    void SetUp() override
    {
        if (!testsupport::IsRoot())
            GTEST_SKIP() << "needs root: smbd needs a system user, and mounting needs root";
        SuiteHubTest::SetUp();
        if (HasFatalFailure())
            return;
        db_->Sql("DELETE FROM orvserver.qmnetstorage");
        db_->Sql("DELETE FROM orvserver.qmuser WHERE MUsername LIKE 'nas%'");
        for (const auto &u : {std::make_pair("nasadmin", 0), {"nasviewer", 2}, {"nasgone", 0}})
            testsupport::AddUser(*db_, u.first, "pw", u.second);
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        // The link's own liveness: deskhub drops a client silent for ~10 s.
        options_.link.timerThread = true;
    }
    void TearDown() override
    {
        if (hub_ && testsupport::IsRoot())
            db_->Sql("DELETE FROM orvserver.qmnetstorage");
        FrameTest::TearDown();
    }
    // The frame over the servers, each logged in (a bare peer answers its login here).
    clientcore::CMainFrame &Open(const std::vector<int> &servers, e2e::TestClient *peer = nullptr)
    {
        // A server of no group is dropped at start.
        std::string members;
        for (int id : servers)
            members += (members.empty() ? "" : ";") + std::to_string(id);
        Group("Site", members);
        const std::string loginRows = "SELECT COUNT(*) FROM orvserver.qmlog WHERE MFun = " + std::to_string(LOG_FUN_LOGIN);
        const int logins = std::stoi(Scalar(loginRows));
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        if (peer && peer->Expect({CLT_USER_LOGIN}, 5000).size() > 0)
            peer->Send(kHost, options_.link.settings.udpPort, EncodeCodeOnly(SRV_LOGIN_SUCCESS));
        for (int id : servers)
            EXPECT_TRUE(uitest::PumpUntil([&] { return frame.GetServerDB(id, 0) != nullptr; }, 20000))
                << "server " << id << "\n" << hub_->Log();
        // The hub drops every request of a client whose login it has not
        // taken yet (a unit dialog's request 97 sent then was lost): wait
        // for the log row of the client's login (one row for the client's
        // address, however many of its servers are this hub).
        EXPECT_TRUE(uitest::PumpUntil(
            [&] { return std::stoi(Scalar(loginRows)) > logins; }, 20000))
            << "the hub takes the client's login\n" << hub_->Log();
        return frame;
    }
    std::string Units()
    {
        return Scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT(MNasID, ' ', MUnit, ' ', MMapped, ' ', "
                      "REPLACE(MMapPath, CHAR(92), '/')) ORDER BY MNasID SEPARATOR ';'), '') "
                      "FROM orvserver.qmnetstorage");
    }
    bool SawBox(const std::string &id, int ms = 20000)
    {
        return uitest::PumpUntil([&] { return boxes_.Saw(id); }, ms);
    }
    QString LastText() const { return boxes_.texts.empty() ? QString() : boxes_.texts.back(); }
    static std::vector<std::string> Rows(const CNasConfigDlg &list)
    {
        std::vector<std::string> out;
        for (int r = 0; r < list.List()->GetItemCount(); r++)
            out.push_back((list.List()->GetItemText(r, 0) + " " + list.List()->GetItemText(r, 1) + " " +
                           list.List()->GetItemText(r, 2))
                              .toStdString());
        return out;
    }
    // A unit as the dialog's fields take it; true when the request went.
    static bool Fill(CNasUnitSetting &d, const char *path, const char *user, const std::string &password)
    {
        d.Path()->setText(path);
        d.User()->setText(user);
        d.Password()->setText(QString::fromStdString(password));
        return d.OnSave();
    }

    uitest::Boxes boxes_;
    static e2e::SmbPeer *smb_;
    static testsupport::TempDir *folders_;
};

e2e::SmbPeer *NasPages::smb_ = nullptr;
testsupport::TempDir *NasPages::folders_ = nullptr;

TEST_F(NasPages, AUnitIsAddedEditedMappedUnmappedAndDeletedThroughTheServer)
{
    int id = Server("hub", hub_->port(), "nasadmin");
    clientcore::CMainFrame &frame = Open({id});
    CNasConfigDlg list(frame, id);
    EXPECT_TRUE(Rows(list).empty());

    // Added on a free letter of the server's: D:, E: and Z: are in use.
    list.SetUnitRunner([&](CNasUnitSetting &d) {
        d.show();
        EXPECT_TRUE(uitest::PumpUntil([&] { return d.Drive()->count() > 0; }, 10000)) << "answer 175";
        EXPECT_EQ(d.Drive()->currentText(), "Y:");
        for (const char *used : {"C:", "D:", "E:", "Z:"})
            EXPECT_EQ(d.Drive()->findText(used), -1) << used;
        EXPECT_TRUE(Fill(d, kShare, "root", smb_->password));
        EXPECT_TRUE(SawBox("150006")) << hub_->Log();
        EXPECT_FALSE(d.isVisible()) << "a successful add closes";
        return 0;
    });
    list.OnAdd();
    std::string nasId = Scalar("SELECT MNasID FROM orvserver.qmnetstorage");
    EXPECT_EQ(Units(), nasId + " Y: 1 //127.0.0.1/video");
    EXPECT_EQ(Rows(list), std::vector<std::string>{"Y: YES " + std::string(kShare)});

    // Edited without touching the password: the stored one goes with the
    // modify (the server checks the share with it again), never shown.
    list.List()->SetItemSelected(0, true);
    list.SetUnitRunner([&](CNasUnitSetting &d) {
        d.show();
        EXPECT_FALSE(d.Drive()->isEnabled());
        EXPECT_FALSE(d.Path()->isEnabled());
        EXPECT_EQ(d.Drive()->currentText(), "Y:");
        EXPECT_EQ(d.User()->text(), "root");
        EXPECT_EQ(d.Password()->text(), "") << "the stored password stays out of the field";
        EXPECT_FALSE(d.Password()->placeholderText().isEmpty());
        boxes_.Clear();
        EXPECT_TRUE(d.OnSave());
        EXPECT_TRUE(SawBox("150013")) << LastText().toStdString();
        EXPECT_FALSE(d.isVisible());
        return 0;
    });
    list.OnModify();
    EXPECT_EQ(Units(), nasId + " Y: 1 //127.0.0.1/video") << "the same MNasID";

    // Unmapped and mapped again; the list follows each answer.
    boxes_.Clear();
    EXPECT_EQ(list.UnmapUnit(0), 0);
    EXPECT_TRUE(SawBox("150017")) << hub_->Log();
    EXPECT_EQ(Rows(list), std::vector<std::string>{"Y: NO " + std::string(kShare)});
    EXPECT_EQ(list.UnmapUnit(0), 1) << "nothing to unmap";
    EXPECT_EQ(list.MapUnit(0), 0);
    EXPECT_TRUE(SawBox("150016"));
    EXPECT_EQ(Rows(list), std::vector<std::string>{"Y: YES " + std::string(kShare)});
    EXPECT_EQ(list.MapUnit(0), 1) << "already mapped";

    // A record drive is refused before the question.
    list.List()->SetItemSelected(0, true);
    list.SetRecordDrives({"C:", "y:"});
    boxes_.Clear();
    list.OnDelete();
    EXPECT_EQ(boxes_.shown, std::vector<std::string>{"150026"});
    EXPECT_EQ(list.DeletesWaiting(), 0);

    // Deleted: the row stays until the server's answer 152.
    list.SetRecordDrives({"C:"});
    boxes_.Clear();
    boxes_.answers["150015"] = BOX_ANSWER_YES;
    list.OnDelete();
    EXPECT_EQ(list.DeletesWaiting(), 1);
    EXPECT_TRUE(SawBox("150021")) << hub_->Log();
    EXPECT_TRUE(Rows(list).empty());
    EXPECT_EQ(Units(), "");
    EXPECT_EQ(hub_->Log().find(smb_->password), std::string::npos);
}

TEST_F(NasPages, RefusedUnitsShowTheirMessageAndChangeNothing)
{
    int id = Server("hub", hub_->port(), "nasadmin");
    clientcore::CMainFrame &frame = Open({id});
    CNasConfigDlg list(frame, id);
    const std::string longUser(256, 'u');
    struct Case {
        const char *what;
        const char *path, *user;
        std::string password;
        bool sent;
        const char *box;
        const char *text;
    } cases[] = {
        {"wrong password", kShare, "root", "wrong", true, "150011",
         "Logon failure: unknown user name or bad password!\nError code:1326"},
        {"no such share", "\\\\127.0.0.1\\nosuch", "root", smb_->password, true, "150022",
         "The network path was not found!\nError code:53"},
        {"blank user", kShare, "  ", smb_->password, false, "150027",
         "The user for Authentication can not be blank!"},
        {"no share path", "127.0.0.1\\video", "root", smb_->password, false, "", ""},
        {"user too long", kShare, longUser.c_str(), smb_->password, false, "", ""},
    };
    list.SetUnitRunner([&](CNasUnitSetting &d) {
        d.show();
        EXPECT_TRUE(uitest::PumpUntil([&] { return d.Drive()->count() > 0; }, 10000)) << hub_->Log();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            boxes_.Clear();
            EXPECT_EQ(Fill(d, c.path, c.user, c.password), c.sent);
            if (c.sent)
                EXPECT_TRUE(SawBox(c.box)) << hub_->Log();
            EXPECT_FALSE(boxes_.shown.empty());
            if (boxes_.shown.empty())
                continue;
            EXPECT_EQ(boxes_.shown.front(), c.box);
            if (*c.text)
                EXPECT_EQ(boxes_.texts.front().toStdString(), c.text);
            EXPECT_TRUE(d.isVisible()) << "the add stays open for correction";
        }
        return 0;
    });
    list.OnAdd();
    EXPECT_EQ(Units(), "");
    EXPECT_TRUE(Rows(list).empty());
}

TEST_F(NasPages, OnlyTheListsOwnServerIsAnsweredAndALostDeleteReloads)
{
    int id = Server("hub", hub_->port(), "nasadmin");
    e2e::TestClient peer;
    int other = Server("other", peer.port(), "nasadmin");
    clientcore::CMainFrame &frame = Open({id, other}, &peer);
    db_->Sql("INSERT INTO orvserver.qmnetstorage (MNasID, MUnit, MMapped, MMapPath, MMapUserName, MMapPassword) "
             "VALUES (7, 'W:', 0, '//far/share', 'u', 'stored-pw')");
    int seen = 0;
    QObject::connect(&frame.ServerEvents(), &clientcore::CServerEvents::nasMapDone,
                     [&](int from, int) { seen += from == other ? 1 : 0; });
    CNasConfigDlg mine(frame, id);
    ASSERT_EQ(mine.List()->GetItemCount(), 1);

    // The other server's answers reach the frame but not this list.
    boxes_.Clear();
    peer.Send(kHost, options_.link.settings.udpPort, EncodeResult(SRV_MAPPED_NAS_DONE, 0));
    ASSERT_TRUE(uitest::PumpUntil([&] { return seen == 1; }, 5000));
    uitest::Pump(100);
    EXPECT_TRUE(boxes_.shown.empty());

    // The other server's own list: its map carries the stored row's texts.
    CNasConfigDlg theirs(frame, other);
    EXPECT_EQ(theirs.MapUnit(0), 0);
    Datagram sent = peer.Expect({CLT_NAS_MAP}, 5000);
    NasMapPayload got;
    ASSERT_EQ(DecodeNasMap(sent.data(), (int)sent.size(), &got), DECODE_OK);
    EXPECT_EQ(got.nOperation, 3);
    EXPECT_EQ(got.nNasID, 7);
    EXPECT_STREQ(got.szMapPassword, "stored-pw");

    // A delete the server refuses shows its code and keeps the row; one it
    // never answers reloads the list after 10 s on the list's clock.
    auto now = std::chrono::steady_clock::now();
    theirs.SetClock([&] { return now; });
    boxes_.answers["150015"] = BOX_ANSWER_YES;
    theirs.List()->SetItemSelected(0, true);
    theirs.OnDelete();
    sent = peer.Expect({CLT_NAS_MAP}, 5000);
    ASSERT_EQ(DecodeNasMap(sent.data(), (int)sent.size(), &got), DECODE_OK);
    EXPECT_EQ(got.nOperation, 2);
    EXPECT_STREQ(got.szUnit, "W:");
    EXPECT_STREQ(got.szMapPassword, "");
    boxes_.Clear();
    peer.Send(kHost, options_.link.settings.udpPort, EncodeResult(SRV_DELETE_NAS_DONE, 5));
    ASSERT_TRUE(SawBox("150007", 5000));
    EXPECT_EQ(LastText().toStdString(), "Access is denied!\nError code:5");
    EXPECT_EQ(theirs.List()->GetItemCount(), 1);

    theirs.List()->SetItemSelected(0, true);
    theirs.OnDelete();
    ASSERT_FALSE(peer.Expect({CLT_NAS_MAP}, 5000).empty());
    db_->Sql("UPDATE orvserver.qmnetstorage SET MMapped = 1");
    boxes_.Clear();
    now += std::chrono::milliseconds(9999);
    theirs.CheckDeleteWait();
    EXPECT_TRUE(boxes_.shown.empty());
    now += std::chrono::milliseconds(1);
    theirs.CheckDeleteWait();
    EXPECT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(Rows(theirs), std::vector<std::string>{"W: YES //far/share"}) << "read again";
    EXPECT_EQ(theirs.DeletesWaiting(), 0);
}

TEST_F(NasPages, NoChangeWithoutTheRights)
{
    int admin = Server("admin", hub_->port(), "nasadmin");
    int viewer = Server("viewer", hub_->port(), "nasviewer");
    int gone = Server("gone", hub_->port(), "nasgone");
    clientcore::CMainFrame &frame = Open({admin, viewer, gone});
    db_->Sql("INSERT INTO orvserver.qmnetstorage (MNasID, MUnit, MMapped, MMapPath, MMapUserName, MMapPassword) "
             "VALUES (8, 'W:', 0, '//far/share', 'u', 'p')");
    db_->Sql("DELETE FROM orvserver.qmuser WHERE MUsername = 'nasgone'");
    struct Case {
        const char *what;
        int server;
        int cmsAuthority;
    } cases[] = {
        {"an operator of the client", admin, CMS_AUTHORITY_RESTRICTED},
        {"a viewer account", viewer, CMS_AUTHORITY_ADMIN},
        {"an account deleted on the server", gone, CMS_AUTHORITY_ADMIN},
    };
    boxes_.answers["150015"] = BOX_ANSWER_YES;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        context_->nCmsUserAuthority = c.cmsAuthority;
        CNasConfigDlg list(frame, c.server);
        ASSERT_EQ(list.List()->GetItemCount(), 1);
        int opened = 0;
        list.SetUnitRunner([&](CNasUnitSetting &) { return ++opened; });
        boxes_.Clear();
        list.OnAdd();
        list.List()->SetItemSelected(0, true);
        list.OnModify();
        list.OnDelete();
        EXPECT_EQ(list.MapUnit(0), -1);
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(boxes_.shown, std::vector<std::string>(4, "900143"));
        EXPECT_EQ(list.DeletesWaiting(), 0);
    }
    uitest::Pump(200);
    EXPECT_EQ(Units(), "8 W: 0 //far/share");
}

TEST_F(NasPages, WithoutRootTheServerAnswersAccessDenied)
{
    // A second server as the user nobody, on folders of its own: its mounter
    // cannot run, and the add answers 5 with its text.
    e2e::DeskhubProcess nobody;
    e2e::FreshServerPort(*db_);   // beside the suite's server, on the same database
    ASSERT_EQ(chown(nobody.dir().path().c_str(), 65534, 65534), 0);
    ASSERT_TRUE(nobody.Start({{"DESKHUB_MOUNT_CIFS", kFakeMount}},
                             {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}))
        << nobody.Log();
    int id = Server("nobody", nobody.port(), "nasadmin");
    clientcore::CMainFrame &frame = Open({id});
    CNasConfigDlg list(frame, id);
    list.SetUnitRunner([&](CNasUnitSetting &d) {
        d.show();
        EXPECT_TRUE(uitest::PumpUntil([&] { return d.Drive()->count() > 0; }, 10000)) << "answer 175";
        boxes_.Clear();
        EXPECT_TRUE(Fill(d, kShare, "root", smb_->password));
        EXPECT_TRUE(SawBox("150007")) << nobody.Log();
        EXPECT_EQ(LastText().toStdString(), "Access is denied!\nError code:5");
        EXPECT_TRUE(d.isVisible()) << "the add stays open";
        return 0;
    });
    list.OnAdd();
    EXPECT_EQ(Units(), "");
    EXPECT_TRUE(Rows(list).empty());
}

} // namespace
