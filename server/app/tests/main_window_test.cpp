// The main window offscreen on the private database: it starts the server
// at once, the tray menu's start/stop item toggles it, and "Run When Startup"
// toggles the autostart entry.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>

#include "CAboutDlg.h"
#include "CLanguage.h"
#include "CMySQLConfig.h"
#include "CQMNVRServerDlg.h"
#include "CUdpSocket.h"
#include "ClientProtocol.h"
#include "ProgramServices.h"
#include "ServerSettings.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "WindowHelpers.h"

namespace {

// The directory is made on first use and then shared by the tests of this binary, so
// configuration, data and language files one test writes are still there for the next.
testsupport::TempDir &Home()
{
    static testsupport::TempDir home("window");
    return home;
}


// No exec() runs the event loop here, so each poll first handles the pending events. Without that
// the window's timers and queued signals would never fire, and the condition could not become
// true.
template <class F>
bool PumpUntil(F cond, int ms)
{
    return testsupport::WaitFor(
        [&] {
            QCoreApplication::processEvents();
            return cond();
        },
        std::chrono::milliseconds(ms));
}

// Looks an action up by its command id, because the texts change with the server's state and the
// language. An action without the property reads as id 0; null means that no action carries the
// id.
QAction *Action(QWidget *w, unsigned id)
{
    for (QAction *a : w->findChildren<QAction *>())
        if (a->property(CLANGUAGE_ID_PROPERTY).toUInt() == id)
            return a;
    return nullptr;
}

// Logs in as the user SetUp inserted and returns the code of the first answer, or 0 when none
// came. The tests read that 0 as a server that is not running.
int Login(int port)
{
    CUdpSocket s;
    int local = 0;
    // The first pass only picks a port, as local is still 0; the next check binds it. A port that
    // cannot be bound is replaced by another one.
    for (int i = 0; i < 20 && (local == 0 || s.Bind(local) != 0); i++)
        local = testsupport::FreePort();
    Datagram d = EncodeLogin("win_admin", "w");
    s.SendTo("127.0.0.1", port, d.data(), (int)d.size());
    // An empty receive is not final: up to 20 are tried before the server counts as silent.
    for (int i = 0; i < 20; i++) {
        uint8_t buf[64];
        int n = s.RecvFrom(buf, sizeof buf, NULL, NULL);
        if (n > 0)
            return DatagramCode(buf, n);
    }
    return 0;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
        setenv("DESKHUB_DB_HOST", "127.0.0.1", 1);
        setenv("DESKHUB_DB_PORT", std::to_string(db.port()).c_str(), 1);
        setenv("DESKHUB_DB_PASSWORD", db.password().c_str(), 1);
        setenv("DESKHUB_DISCOVERY_PORT", std::to_string(testsupport::FreePort()).c_str(), 1);
        setenv("DESKHUB_DISCOVERY_JOIN_GROUP", "0", 1);
        setenv("DESKHUB_ALLOW_LOOPBACK", "1", 1);
        setenv("DESKHUB_RTSP_PORT", std::to_string(testsupport::FreePort()).c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Home() / "config").c_str(), 1);
        setenv("DESKHUB_DATA_DIR", (Home() / "data").c_str(), 1);
        setenv("ORV_PROGRAM_DIR", Home().path().c_str(), 1);
        // The environment has to be complete before this call, and the call has to come before a
        // test builds its dialog.
        ReloadServerSettings();
        port = testsupport::FreePort();
        // The port reaches the server through its parameter row, not the environment. The empty
        // server name lets a test see that the start fills in a default.
        db.Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerPort', '" + std::to_string(port) +
               "'), ('MServerName', '')");
        // SetUp runs before each test of the fixture, so the user is removed first; otherwise the
        // insert would meet the row of the previous test.
        db.Sql("DELETE FROM orvserver.qmuser WHERE MUsername='win_admin'");
        db.Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword, MAuthority, MIPCIDList) "
               "VALUES ('win_admin', 'w', 0, '')");
    }
    // The port written to MServerPort, and so the one Login must send to.
    int port = 0;
};

TEST_F(MainWindowTest, StartsAtOnceAndTheMenuToggles)
{
    CQMNVRServerDlg dlg;
    // The window hiding itself is taken as the sign that the start has finished; a login before it
    // could go unanswered.
    ASSERT_TRUE(PumpUntil([&] { return dlg.isHidden(); }, 20000)) << "the server did not start";
    EXPECT_EQ(Login(port), SRV_LOGIN_SUCCESS);
    EXPECT_EQ(testsupport::TestDatabase::Shared().Scalar(
                  "SELECT MValue FROM orvserver.qmparam WHERE MName='MServerName'"),
              "Quillmark");
    QAction *start = Action(&dlg, 32771);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), "Stop");
    EXPECT_FALSE(dlg.windowIcon().isNull());

    start->trigger();                       // stop
    // The text belongs to the condition: the window was hidden before the trigger too, so
    // isHidden() alone could pass before the server has stopped.
    ASSERT_TRUE(PumpUntil([&] { return dlg.isHidden() && start->text() == "Start"; }, 20000));
    EXPECT_EQ(Login(port), 0);              // nobody answers

    start->trigger();                       // start again
    ASSERT_TRUE(PumpUntil([&] { return dlg.isHidden() && start->text() == "Stop"; }, 20000));
    EXPECT_EQ(Login(port), SRV_LOGIN_SUCCESS);
    dlg.Shutdown();
    EXPECT_FALSE(g_DBConfig.IsOpen());
}

TEST_F(MainWindowTest, RunWhenStartupTogglesTheAutostartEntry)
{
    // An entry left by an earlier run would make the item start checked, so it goes before the
    // dialog is built.
    DeleteAutostartEntry("deskhub");
    CQMNVRServerDlg dlg;
    QAction *run = Action(&dlg, 32785);
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->isChecked());
    run->trigger();
    EXPECT_TRUE(run->isChecked());
    std::string entry = testsupport::ReadFile(AutostartEntryPath("deskhub"));
    // The path has to be quoted and end in the program's name, which the two searches check
    // without knowing its directory.
    EXPECT_NE(entry.find("Exec=\""), std::string::npos) << entry;
    EXPECT_NE(entry.find("/deskhub\""), std::string::npos) << entry;
    run->trigger();
    EXPECT_FALSE(run->isChecked());
    EXPECT_FALSE(AutostartEntryExists("deskhub"));
    dlg.CheckRunWhenStartup();
    EXPECT_TRUE(run->isChecked());
    dlg.Shutdown();
}

TEST_F(MainWindowTest, ChoosingALanguageTranslatesTheMenuOnce)
{
    // Two languages beside the program; the menu lists them from command 103 on.
    std::string lang = Home() / "Lang";
    mkdir(lang.c_str(), 0700);
    ASSERT_TRUE(testsupport::WriteFile(lang + "/1-english.lng",
                                       "[LANGUAGE]\nLanguage=English\nLangID=1033\n[PROMPT]\n100109=Stop\n"
                                       "100110=Start\n"));
    // Only this file has a SERVERMENU section, so the German text of item 32785 can come from
    // nowhere else.
    ASSERT_TRUE(testsupport::WriteFile(lang + "/2-deutsch.lng",
                                       "[LANGUAGE]\nLanguage=Deutsch\nLangID=1031\n[PROMPT]\n100109=Anhalten\n"
                                       "100110=Starten\n[SERVERMENU]\n32785=Mit dem System starten\n"));
    CQMNVRServerDlg dlg;
    ASSERT_TRUE(PumpUntil([&] { return dlg.isHidden(); }, 20000));
    QAction *deutsch = nullptr;
    for (QAction *a : dlg.findChildren<QAction *>())
        if (a->text() == "Deutsch")
            deutsch = a;
    ASSERT_NE(deutsch, nullptr);
    EXPECT_GE(deutsch->property(CLANGUAGE_ID_PROPERTY).toUInt(), 103u);
    deutsch->trigger();
    EXPECT_TRUE(deutsch->isChecked());
    // The start/stop item has two texts per language. With the server running it must take 100109,
    // "Anhalten", and not 100110, "Starten".
    EXPECT_EQ(Action(&dlg, 32771)->text(), "Anhalten");     // the server runs
    EXPECT_EQ(Action(&dlg, 32785)->text(), "Mit dem System starten");
    // The language already chosen: nothing changes, even a text set meanwhile.
    Action(&dlg, 32785)->setText("marker");
    deutsch->trigger();
    EXPECT_EQ(Action(&dlg, 32785)->text(), "marker");
    dlg.Shutdown();
}

TEST(AboutBox, ShowsTheIconTheVersionAndTheSite)
{
    CAboutDlg about(nullptr);
    QLabel *icon = nullptr, *version = nullptr, *site = nullptr;
    for (QLabel *l : about.findChildren<QLabel *>()) {
        unsigned id = l->property(CLANGUAGE_ID_PROPERTY).toUInt();
        if (id == 1013)
            icon = l;
        else if (id == 1003)
            version = l;
        else if (id == 1005)
            site = l;
    }
    // An assertion and not an expectation, since the checks below dereference all three labels.
    ASSERT_TRUE(icon && version && site);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_TRUE(version->text().endsWith("-r2")) << version->text().toStdString();
    EXPECT_TRUE(site->text().contains(QString::fromStdString(GetServerSettings().websiteUrl)));
    EXPECT_FALSE(about.windowIcon().isNull());
}

TEST(WindowHelpers, ApplicationFontTakesTheFaceName)
{
    TApplicationFont font("DejaVu Sans");
    EXPECT_EQ(font.Font().family(), "DejaVu Sans");
    EXPECT_LT(font.Height(), 0);
    EXPECT_GT(font.PointSize(), 0);
    // The same font object is changed in place, so the font handed to the widget below must
    // already carry the new face.
    font.SetFaceName("Liberation Serif");
    EXPECT_EQ(font.FaceName(), "Liberation Serif");
    QWidget w;
    EXPECT_EQ(SetChildFontProc(&w, &font.Font()), 1);
    EXPECT_EQ(w.font().family(), "Liberation Serif");
}

} // namespace

// One QApplication for the binary, offscreen, destroyed before the exit.
int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so setting this later
    // would have no effect and a machine without a display would fail.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

