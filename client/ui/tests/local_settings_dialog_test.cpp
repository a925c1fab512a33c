// The local settings dialog over drives mapped to temporary folders: what it
// shows of the stored rows, what OK writes and refuses, what Cancel leaves,
// the edits' bounds as typed, the autostart entry, and the reboot answer,
// which ends a real client process with 0 after storing the settings.
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "CConfigList.h"
#include "CLocalCfgDlg.h"
#include "DriveMap.h"
#include "ProgramServices.h"
#include "ShellHooks.h"
#include "UiTestSupport.h"

using namespace clientui;
using uitest::Ctrl;

namespace {

// Drives CLocalCfgDlg through its controls and checks the settings rows, the context fields and
// the message boxes that result. SetUp maps C: and D: to folders of the fixture, so the drive list
// is the same on any machine. A typical case stores rows if it needs them, opens the dialog, pumps
// events, changes controls by id, calls OnOK or reject, and reads the rows back with Param.
// Answers to boxes go into boxes_ before the step that raises the box. The last case uses a child
// process, because the answer it gives ends the program.
class LocalSettingsDialog : public uitest::ClientContextTest {
protected:
    void SetUp() override
    {
        ClientContextTest::SetUp();
        // Starts from an empty map, so that exactly C: and D: are listed, as the row comparisons
        // and row indexes below expect.
        DriveMapClear();
        for (char letter : {'C', 'D'}) {
            std::string folder = drives_.path() + "/" + letter;
            mkdir(folder.c_str(), 0700);
            // A failed assertion in SetUp makes GoogleTest skip the test body, so no case runs
            // with a drive missing.
            ASSERT_EQ(0, DriveMapSet(letter, folder));
        }
    }
    void TearDown() override
    {
        // The map is not part of the fixture, so it is emptied here, before drives_ is destroyed
        // along with the fixture.
        DriveMapClear();
        ClientContextTest::TearDown();
    }
    // The drive list's texts and checks in list order.
    std::vector<std::pair<std::string, bool>> DriveRows(CLocalCfgDlg &dlg)
    {
        // Column 1 holds the drive's text, such as "C:", and the check belongs to the row itself.
        std::vector<std::pair<std::string, bool>> rows;
        for (int i = 0; i < dlg.Drives()->GetItemCount(); i++)
            rows.push_back({dlg.Drives()->GetItemText(i, 1).toStdString(), dlg.Drives()->GetCheck(i)});
        return rows;
    }
    testsupport::TempDir drives_{"drives"};
};

TEST_F(LocalSettingsDialog, WhatItShowsOfTheStoredRows)
{
    // 100 lies below the lowest free space the dialog accepts, so opening it raises the value to
    // 500 and stores that at once.
    context_->DB().DBSetParamInt("MDirFreeSpace", 100);
    // The lower-case "c:" must still tick the drive listed as "C:", while E: is not mapped and so
    // gets no row.
    context_->DB().DBSetParam("MDefaultPath", "c:;E:");
    context_->DB().DBSetParamInt("MShowType", 1);
    {
        CLocalCfgDlg dlg;
        dlg.show();
        uitest::Pump();
        EXPECT_EQ(QString("500"), Ctrl<QLineEdit>(&dlg, IDC_LOCAL_FREE_SPACE)->text());
        EXPECT_EQ("500", Param("MDirFreeSpace")) << "written at opening";
        using Row = std::pair<std::string, bool>;
        EXPECT_EQ((std::vector<Row>{{"C:", true}, {"D:", false}}), DriveRows(dlg)) << "E: is not present";
        EXPECT_FALSE(Ctrl<QCheckBox>(&dlg, IDC_LOCAL_QUALITY)->isChecked());
        EXPECT_EQ(QString("Effect after reboot!"), Ctrl<QCheckBox>(&dlg, IDC_LOCAL_DIRECT)->toolTip());
        // With no alarm sound stored the path edit starts disabled. Choosing entry 3, the custom
        // sound, enables it in the cases below.
        EXPECT_FALSE(Ctrl<QLineEdit>(&dlg, IDC_LOCAL_ALARM_PATH)->isEnabled());
        EXPECT_EQ(QString("0"), Ctrl<QLineEdit>(&dlg, IDC_LOCAL_CAROUSEL)->text());
        dlg.reject();
    }
    EXPECT_EQ("500", Param("MDirFreeSpace")) << "even after Cancel";
    // Unlike the free space, the drive row is left exactly as stored: the lower case stays and the
    // absent E: is not dropped.
    EXPECT_EQ("c:;E:", Param("MDefaultPath"));
}

TEST_F(LocalSettingsDialog, OkWritesTheListOrderAndTheRecordDrive)
{
    CLocalCfgDlg dlg;
    dlg.show();
    uitest::Pump();
    // C: is ticked although no drive row is stored, so ticking row 1 gives two drives and OK
    // stores "C:;D:".
    dlg.Drives()->SetCheck(1, true);   // D: besides the default C:
    Ctrl<QLineEdit>(&dlg, IDC_LOCAL_CAROUSEL)->clear();
    Ctrl<QCheckBox>(&dlg, IDC_LOCAL_AUTOSTART)->setChecked(true);
    QComboBox *smooth = Ctrl<QComboBox>(&dlg, IDC_LOCAL_SMOOTH);
    smooth->setCurrentIndex(2);
    int applied = -1;
    // The applier captures a local by reference, so it is taken out again right after OnOK. The
    // start value -1 is no index of the combo, which shows that the applier really ran.
    CLocalCfgDlg::SetSmoothModeApplier([&](int mode) { applied = mode; });
    ASSERT_TRUE(dlg.OnOK());
    CLocalCfgDlg::SetSmoothModeApplier(nullptr);
    EXPECT_EQ("C:;D:", Param("MDefaultPath"));
    // Of the two stored drives the first in list order becomes the current record drive.
    EXPECT_EQ(QString("C:"), context_->currentRecordDrive.Get());
    EXPECT_EQ("0", Param("MCarouselInternal")) << "an empty interval is stored as 0";
    EXPECT_EQ("2", Param("MSmoothMode"));
    EXPECT_EQ(2, applied);
    // One choice has to reach three places: the stored row, the applier and the running context.
    EXPECT_EQ(2, context_->nSmoothMode.load());
    EXPECT_EQ("", Param("MShowType")) << "unchanged rows are not written";
    EXPECT_TRUE(AutostartEntryExists("deskview"));
    // The entry lies below the fixture's own configuration folder, not in that of the user running
    // the tests.
    EXPECT_EQ(config_.path() + "/autostart/deskview.desktop", AutostartEntryPath("deskview"));
}

TEST_F(LocalSettingsDialog, NoDriveAndAnOverLongPathAreRefused)
{
    CLocalCfgDlg dlg;
    dlg.show();
    uitest::Pump();
    // C: is the one drive ticked by default, so clearing row 0 leaves none chosen and OnOK returns
    // false.
    dlg.Drives()->SetCheck(0, false);
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_TRUE(boxes_.Saw("900160"));
    EXPECT_EQ("", Param("MDefaultPath")) << "nothing written";
    // Ticking C: again removes the first reason for refusal, so the next one can come only from
    // the path.
    dlg.Drives()->SetCheck(0, true);
    QComboBox *audio = Ctrl<QComboBox>(&dlg, IDC_LOCAL_ALARM_AUDIO);
    audio->setCurrentIndex(3);
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so the test emits
    // it itself to make the dialog react.
    emit audio->activated(3);
    EXPECT_TRUE(Ctrl<QLineEdit>(&dlg, IDC_LOCAL_ALARM_PATH)->isEnabled());
    // The path has 1 + 300 + 4 = 305 characters.
    Ctrl<QLineEdit>(&dlg, IDC_LOCAL_ALARM_PATH)->setText("/" + QString(300, 'a') + ".wav");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_TRUE(boxes_.Saw("990001")) << "refused, never cut";
    EXPECT_EQ("", Param("MAlarmAudioPath"));
}

TEST_F(LocalSettingsDialog, TheCustomSoundKeepsItsPathAndBrowseFillsIt)
{
    // Replaces the file dialog, which would otherwise wait for a user, and checks that the dialog
    // asks to open a file, not to save one.
    SetFileChooser([](bool save, const QString &filter) {
        EXPECT_FALSE(save);
        EXPECT_TRUE(filter.contains("*.wav"));
        return QString("/sounds/bell.wav");
    });
    {
        CLocalCfgDlg dlg;
        dlg.show();
        uitest::Pump();
        QComboBox *audio = Ctrl<QComboBox>(&dlg, IDC_LOCAL_ALARM_AUDIO);
        audio->setCurrentIndex(3);
        emit audio->activated(3);
        Ctrl<QAbstractButton>(&dlg, IDC_LOCAL_BROWSE)->click();
        EXPECT_EQ(QString("/sounds/bell.wav"), Ctrl<QLineEdit>(&dlg, IDC_LOCAL_ALARM_PATH)->text());
        ASSERT_TRUE(dlg.OnOK());
    }
    // An empty name is how the chooser reports that the user cancelled.
    SetFileChooser([](bool, const QString &) { return QString(); });
    // This second dialog takes its path from the row that the first one's OK stored.
    CLocalCfgDlg dlg;
    dlg.show();
    uitest::Pump();
    Ctrl<QAbstractButton>(&dlg, IDC_LOCAL_BROWSE)->click();
    EXPECT_EQ(QString("/sounds/bell.wav"), Ctrl<QLineEdit>(&dlg, IDC_LOCAL_ALARM_PATH)->text())
        << "cancelling the browse keeps the path";
    QComboBox *audio = Ctrl<QComboBox>(&dlg, IDC_LOCAL_ALARM_AUDIO);
    // Another sound disables the path edit but does not clear it, so OK stores sound 1 and still
    // keeps the path.
    audio->setCurrentIndex(1);
    emit audio->activated(1);
    EXPECT_FALSE(Ctrl<QLineEdit>(&dlg, IDC_LOCAL_ALARM_PATH)->isEnabled());
    ASSERT_TRUE(dlg.OnOK());
    EXPECT_EQ("1", Param("MAlarmAudio"));
    EXPECT_EQ("/sounds/bell.wav", Param("MAlarmAudioPath")) << "kept for the custom sound's return";
    SetFileChooser(nullptr);
}

TEST_F(LocalSettingsDialog, TheEditsBoundWhatIsTyped)
{
    CLocalCfgDlg dlg;
    dlg.show();
    // Keyboard focus moves between the edits only in an active window, and the correction on
    // leaving a field depends on that move.
    QApplication::setActiveWindow(&dlg);
    uitest::Pump();
    QLineEdit *free = Ctrl<QLineEdit>(&dlg, IDC_LOCAL_FREE_SPACE);
    QLineEdit *carousel = Ctrl<QLineEdit>(&dlg, IDC_LOCAL_CAROUSEL);
    free->setFocus();
    free->clear();
    // Three characters are left alone even though 010 is below 500. The fourth makes "0100", which
    // is 100, and the text is raised to 500 at once.
    QTest::keyClicks(free, "010");
    EXPECT_EQ(QString("010"), free->text());
    QTest::keyClick(free, Qt::Key_0);
    EXPECT_EQ(QString("500"), free->text()) << "at the fourth character";
    free->clear();
    // 499 is one below the limit but has only three characters, so nothing corrects it until the
    // focus goes to the other edit.
    QTest::keyClicks(free, "499");
    EXPECT_EQ(QString("499"), free->text()) << "stays while typing";
    carousel->setFocus();
    uitest::Pump();
    EXPECT_EQ(QString("500"), free->text()) << "raised when the field is left";
    carousel->clear();
    // The letter is dropped as it is typed, and the 3 stays for now although it is too low.
    QTest::keyClicks(carousel, "3x");
    EXPECT_EQ(QString("3"), carousel->text());
    free->setFocus();
    uitest::Pump();
    // Leaving the field raises 3 to 5, just as 499 became 500.
    EXPECT_EQ(QString("5"), carousel->text());
    EXPECT_EQ(7, free->maxLength());
    EXPECT_EQ(2, carousel->maxLength());
}

TEST_F(LocalSettingsDialog, AnsweringNoThenCancelChangesNothing)
{
    CLocalCfgDlg dlg;
    dlg.show();
    uitest::Pump();
    // The answer has to be in place before the click, because the box comes up while the click is
    // handled.
    boxes_.answers["900161"] = BOX_ANSWER_NO;
    // click() acts as a user would and emits clicked, which setChecked would not do.
    Ctrl<QCheckBox>(&dlg, IDC_LOCAL_DIRECT)->click();
    EXPECT_TRUE(boxes_.Saw("900161"));
    EXPECT_TRUE(Ctrl<QCheckBox>(&dlg, IDC_LOCAL_DIRECT)->isChecked()) << "No keeps the new state for OK";
    dlg.reject();
    EXPECT_EQ("", Param("MDirectConnectIPC"));
    EXPECT_EQ(0, context_->bLocalSettingsChanged.load());
}

TEST_F(LocalSettingsDialog, TheRebootAnswerStoresTheSettingsAndEndsTheProgram)
{
    // The child gets a program and configuration folder of its own but the same database, so Param
    // can read here what the child stored.
    testsupport::TempDir home("reboot");
    testsupport::ChildProcess child;
    ASSERT_TRUE(child.Start({CLIENTUI_TEST_HELPER, "reboot"},
                            {{"ORV_PROGRAM_DIR", home.path()},
                             {"XDG_CONFIG_HOME", home.path() + "/config"},
                             {"HELPER_DB_PORT", std::to_string(db_->port())},
                             {"HELPER_DB_PASSWORD", db_->password()},
                             {"ASAN_OPTIONS", "detect_leaks=0"}},
                            home / "stdout.log", home / "stderr.log"));
    int status = child.Wait(std::chrono::seconds(60));
    // A process killed by a signal has no exit code, so a normal end is asserted before the code
    // is read. The child's error output explains a failure.
    ASSERT_TRUE(WIFEXITED(status)) << testsupport::ReadFile(home / "stderr.log");
    EXPECT_EQ(0, WEXITSTATUS(status)) << testsupport::ReadFile(home / "stderr.log");
    EXPECT_EQ("1", Param("MDirectConnectIPC")) << "stored before the end";
    // The default drive is stored too, which shows that the whole dialog was saved and not just
    // the direct connection setting.
    EXPECT_EQ("C:", Param("MDefaultPath"));
}

} // namespace
