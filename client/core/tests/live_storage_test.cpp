// The client's recording storage over two locations E: and F:: the record
// root's choice, the pass that warns, stops, blocks and moves every camera's
// recording, and the deletion of old day folders. Each case runs twice: on
// two 64 MB tmpfs that really run full (root only) and on plain folders with
// an injected free-space function.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "AppPaths.h"
#include "DriveMap.h"
#include "LiveStorage.h"
#include "LiveWorkerTest.h"
#include "TmpfsMount.h"

using namespace clientcore;
using Strings = std::vector<std::string>;

namespace {

// Drives a CLiveStorage through the choice of its record root and its repeated pass, and checks
// the outcome in the current drive, the emitted signals, the log lines and the folders left on
// disk. The fixture supplies two locations and a fixed time, so results can be predicted. A test
// fills or empties a location, calls ChooseRecordDrive or OpenMainThread, then compares what was
// collected. Signals() drains its list, so a check covers only what came since the previous one,
// while log lines pile up over the whole test. The last test measures free space without the
// fixture.
const int kThresholdMb = 20;

// With the parameter true the units are real tmpfs mounts and the storage measures them itself;
// with false the free space comes from space_. Full() keeps both in step, so one test body serves
// both runs.
class LiveStorageTest : public LiveWorkerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && !testsupport::IsRoot())
            GTEST_SKIP() << "needs root to mount two tmpfs; the same cases run on folders with an injected "
                            "free-space function";
        LiveWorkerTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the code below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        for (char unit : {'E', 'F'}) {
            units_[unit] = std::make_unique<testsupport::StorageUnit>(GetParam(), 64, std::string("unit") + unit);
            ASSERT_TRUE(units_[unit]->ok());
            folders_[unit] = units_[unit]->path();
            // The key carries the colon because freeMB is asked for "E:", not for the bare letter.
            // 1000 MB is well above the threshold of 20.
            space_[std::string(1, unit) + ":"] = 1000;
        }
        DriveMapClear();
        ASSERT_EQ(0, DriveMapSet('E', folders_['E']));
        ASSERT_EQ(0, DriveMapSet('F', folders_['F']));
        context_->DB().DBSetParam("MDefaultPath", "E:;F:");
        context_->DB().DBSetParamInt("MDirFreeSpace", kThresholdMb);
        // Deletion is off by default here; a test that wants old days removed has to turn it on
        // itself.
        context_->DB().DBSetParamInt("MAutoDelOldFile", 0);
        context_->bToolbarWide = 1;
        ASSERT_TRUE(testsupport::WriteFile(status_.path() + "/status", "Name:\tdeskview\nVmHWM:\t    2000 kB\n"
                                                                      "VmRSS:\t    1000 kB\n"));

        LiveStorageOptions o;
        // Set only for the plain folders, whose disk never really fills. A unit without an entry
        // in space_ gives -1, which is below any threshold.
        if (!GetParam())
            o.freeMB = [this](const std::string &unit) {
                std::lock_guard<std::mutex> hold(lock_);
                auto it = space_.find(unit);
                return it == space_.end() ? -1.0 : it->second;
            };
        // 2020-03-10 at noon.
        struct tm noon = {};
        noon.tm_year = 120;
        noon.tm_mon = 2;
        noon.tm_mday = 10;
        noon.tm_hour = 12;
        // A negative value lets mktime work out daylight saving for the local zone, so the time
        // stays noon on the 10th either way.
        noon.tm_isdst = -1;
        const time_t now = mktime(&noon);
        // The value is captured by copy, so every pass sees the same date and the ages of day
        // folders cannot shift during a run.
        o.now = [now] { return now; };
        // This 7 reappears in the line that OpenMainThread logs.
        o.stage = [] { return 7; };
        o.log = [this](const std::string &line) {
            std::lock_guard<std::mutex> hold(lock_);
            lines_.push_back(line);
        };
        o.statusFile = status_.path() + "/status";
        storage_ = std::make_unique<CLiveStorage>(
            LiveStorageParts{context_->DB(), cameras_, frame_->LiveEvents(), context_->currentRecordDrive,
                             context_->bToolbarWide},
            o);
        // Without a receiver object Qt runs the lambda in the emitting thread, hence the lock. The
        // drive arrives as a character code, and the last number is the threshold, not the space
        // left: a full E: gives "warning 1 E 20" although 10 MB are free.
        QObject::connect(&frame_->LiveEvents(), &CLiveEvents::storageWarning, [this](int on, int drive, int mb) {
            std::lock_guard<std::mutex> hold(lock_);
            signals_.push_back("warning " + std::to_string(on) + " " + char(drive) + " " + std::to_string(mb));
        });
        // The tests expect 1 when recording moves to another location, 2 when it is allowed again,
        // and 0 when no location has room.
        QObject::connect(&frame_->LiveEvents(), &CLiveEvents::storageRecording, [this](int state) {
            std::lock_guard<std::mutex> hold(lock_);
            signals_.push_back("recording " + std::to_string(state));
        });
    }
    void TearDown() override
    {
        // The storage goes first, while the database, cameras and events it was built on still
        // exist. The pointer is null if SetUp skipped, as gtest calls TearDown even then.
        storage_.reset();
        DriveMapClear();
        LiveWorkerTest::TearDown();
    }

    // The unit runs full (10 MB left, under the threshold) or has room again.
    void Full(char unit, bool full = true)
    {
        {
            // The table is updated in both runs but read only in the injected one. The inner block
            // frees the lock before the slower filling of the unit.
            std::lock_guard<std::mutex> hold(lock_);
            space_[std::string(1, unit) + ":"] = full ? 10 : 1000;
        }
        // A unit not seen before counts as not full, because map::operator[] creates false. So
        // Full('E', false) on a fresh unit ends here, and Empty() runs only after an earlier fill.
        if (full_[unit] == full)
            return;
        full_[unit] = full;
        if (full)
            ASSERT_TRUE(units_[unit]->Fill(10));
        else
            units_[unit]->Empty();
    }
    Strings Signals()
    {
        std::lock_guard<std::mutex> hold(lock_);
        Strings out;
        out.swap(signals_);
        return out;
    }
    Strings Lines()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    int CountLines(const std::string &part)
    {
        // Works on a copy, so the lock is not held while searching. The match is by substring, and
        // the count covers all lines since the fixture was set up.
        Strings lines = Lines();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string &l) { return l.find(part) != std::string::npos; }));
    }
    std::string Root() { return context_->currentRecordDrive.Get().toStdString(); }
    std::string Folder(char unit) { return folders_[unit]; }
    // Folder names below a folder, sorted.
    static Strings Names(const std::string &folder)
    {
        // A folder that is missing or cannot be opened gives the same empty list as an empty
        // folder. Symbolic links are listed by their own name like any other entry.
        Strings names;
        if (DIR *dir = opendir(folder.c_str())) {
            while (struct dirent *e = readdir(dir))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(dir);
        }
        // readdir returns entries in no fixed order, so the lists could not be compared without
        // sorting.
        std::sort(names.begin(), names.end());
        return names;
    }
    static void Make(const std::string &folder, const std::string &file = "")
    {
        ASSERT_TRUE(MakeFolderPath(folder, 0755)) << folder;
        if (!file.empty())
            ASSERT_TRUE(testsupport::WriteFile(folder + "/" + file, "x"));
    }

    std::map<char, std::unique_ptr<testsupport::StorageUnit>> units_;
    std::map<char, std::string> folders_;
    std::map<char, bool> full_;
    testsupport::TempDir status_{"status"};
    std::unique_ptr<CLiveStorage> storage_;
    std::mutex lock_;   // guards space_, lines_, signals_
    std::map<std::string, double> space_;
    Strings lines_, signals_;
};

// The generator turns the parameter into a readable suffix, so a failing case shows at once which
// kind of unit it ran on.
INSTANTIATE_TEST_SUITE_P(Units, LiveStorageTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "Tmpfs" : "Injected"; });

} // namespace

TEST_P(LiveStorageTest, TheRootIsTheFirstLocationWithRoomElseTheLastTried)
{
    // The cases share one storage object and run in this order, which the log counts at the end
    // depend on. In "E:;Q:" with E: full, the unmapped Q: does not count as tried, so the last
    // tried location is E:.
    struct Case {
        const char *setting;
        bool eFull, fFull;
        const char *root;
    } cases[] = {
        {"E:;F:", false, false, "E:"},
        {"E:;F:", true, false, "F:"},
        {"E:;F:", true, true, "F:"},    // none has room: the last tried
        {"Q:;F:", false, false, "F:"},  // Q: maps to no folder: skipped
        {"E:;Q:", true, false, "E:"},
        {"", false, false, "C:"},       // the program's own location
        {"0", false, false, "C:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        // The setting changes after the storage was built, so each choice has to read it from the
        // database again.
        context_->DB().DBSetParam("MDefaultPath", c.setting);
        Full('E', c.eFull);
        Full('F', c.fFull);
        storage_->ChooseRecordDrive();
        EXPECT_EQ(c.root, Root());
    }
    EXPECT_EQ(1, CountLines("Q: maps to no folder")) << "logged once";
    // Three cases end on F:, but only two of them are expected to log this line.
    EXPECT_EQ(2, CountLines("First save to the F: Driver!!"));
}

// Takes one storage object through a whole cycle: room on E:, the move to F:, recording allowed
// again, and finally no room on either. Each step starts from the state the previous one left, so
// the steps cannot be reordered.
TEST_P(LiveStorageTest, AFullRootStopsBlocksAndMovesEveryCameraWhileTheWarningNamesTheRoot)
{
    const int shown = AddChannel(1, 1);
    const int noObject = AddChannel(2, 0, 0, 0, false);
    const int disabled = AddChannel(3, 0);
    // Only the database row changes. The camera object stays, which lets the test see that the
    // pass did not touch it.
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 0 WHERE MNvrChannelID = " + std::to_string(disabled));
    (void)noObject;
    context_->DB().DBSetParamInt("MAutoDelOldFile", 1);
    // An old day that must stay while a location has room.
    Make(Folder('E') + "/ORV Client/cam+1/QM_Record/2019-01-01", "a.avi");
    storage_->ChooseRecordDrive();
    ASSERT_EQ("E:", Root());

    storage_->OpenMainThread();
    EXPECT_EQ((Strings{"warning 0 E 20"}), Signals());
    EXPECT_EQ(1, CountLines("OpenMainThread ============== 7 =======Mem Occupied by Client: 1000 K/ 2048 K==="));

    Full('E');
    storage_->OpenMainThread();
    EXPECT_EQ((Strings{"warning 1 E 20", "recording 1"}), Signals()) << "E: is named, then recording moves";
    EXPECT_EQ("F:", Root());
    EXPECT_TRUE(storage_->DriveSwitched());
    EXPECT_EQ(7, Cam(shown).stoppedMasks.load());
    EXPECT_TRUE(Cam(shown).blocked);
    EXPECT_EQ(Folder('F'), Cam(shown).SaveDir());
    EXPECT_EQ(0, Cam(disabled).stoppedMasks.load()) << "a disabled channel is left alone";
    EXPECT_EQ("", Cam(disabled).SaveDir());
    EXPECT_EQ(1, CountLines("The E: Driver is Full!!!"));
    EXPECT_EQ(1, CountLines("Change save to the F: Driver!!"));
    EXPECT_EQ((Strings{"2019-01-01"}), Names(Folder('E') + "/ORV Client/cam+1/QM_Record")) << "F: has room";

    // Release is left to the pass after the move, so a camera stays blocked between the two. A
    // further pass repeats the warning state but not the recording signal.
    storage_->OpenMainThread();
    EXPECT_EQ((Strings{"warning 0 F 20", "recording 2"}), Signals()) << "the warning goes, recording is allowed";
    EXPECT_FALSE(Cam(shown).blocked);
    storage_->OpenMainThread();
    EXPECT_EQ((Strings{"warning 0 F 20"}), Signals()) << "allowed once";

    // No room anywhere, and a toolbar too narrow for the warning.
    context_->bToolbarWide = 0;
    context_->DB().DBSetParamInt("MAutoDelOldFile", 0);
    Full('F');
    // E: is still full from before, so F: is again the last tried and stays the root. The narrow
    // toolbar silences only the warning signal; the cameras are blocked all the same.
    storage_->OpenMainThread();
    EXPECT_EQ((Strings{"recording 0"}), Signals());
    EXPECT_TRUE(Cam(shown).blocked);
    EXPECT_EQ(Folder('F'), Cam(shown).SaveDir());
    EXPECT_EQ("F:", Root());
}

// Recordings go one day per camera and pass, oldest first, while old snapshot days go all at once.
// Nine entries start below QM_Record; four passes remove one each, and five must survive.
TEST_P(LiveStorageTest, WithNoRoomAnywhereEachPassDeletesEachCamerasOldestPastDayAndEveryOldSnapshotDay)
{
    AddChannel(1, 1);
    context_->DB().DBSetParamInt("MAutoDelOldFile", 1);
    const std::string record = Folder('E') + "/ORV Client/cam+1/QM_Record";
    const std::string image = Folder('E') + "/ORV Client/cam+1/IMAGE";
    // Target of both symbolic links below. Its file shows whether a deletion followed a link.
    testsupport::TempDir outside("outside");
    Make(outside.path() + "/QM_Record/2019-01-01", "keep.avi");
    // Made in shuffled order: the folder search gives any order.
    Make(record + "/2020-03-05", "cam+1_20200305-100000_1_60.avi");
    Make(record + "/2020-03-11");                                      // a future day
    Make(record + "/2019-12-30", "cam+1_20191230-100000_1_60.avi");
    Make(record + "/backup", "old.avi");                               // no date
    Make(record + "/2020-03-10", "cam+1_20200310-100000_1_60.avi");    // today
    Make(record + "/2020-02-10");
    // The name lacks the last number that finished files carry, such as _60. The day is older than
    // 2020-02-10, so the third pass has to step over it rather than stop there.
    Make(record + "/2020-01-15", "cam+1_20200115-235900_1.avi");       // still being written
    Make(record + "/2020-3-01");                                       // not zero-padded: no date
    // The link has a valid date and is the oldest entry, so the first pass takes it: the link
    // itself goes, its target must not.
    ASSERT_EQ(0, symlink(outside.path().c_str(), (record + "/2019-01-01").c_str()));
    Make(image + "/2020-03-01", "a.jpg");
    Make(image + "/2019-05-05", "b.jpg");
    Make(image + "/2020-03-10", "c.jpg");
    // A camera folder that is a link: never walked through.
    ASSERT_EQ(0, symlink(outside.path().c_str(), (Folder('E') + "/ORV Client/link+2").c_str()));
    // This test adds no channel for cam+3, yet its day goes in the first pass, alongside the one
    // of cam+1.
    Make(Folder('F') + "/ORV Client/cam+3/QM_Record/2020-01-01", "cam+3_20200101-100000_1_60.avi");
    // A dated folder outside "ORV Client" is not the client's to delete, however old it is.
    Make(Folder('E') + "/elsewhere/2019-01-01");
    Full('E');
    Full('F');
    storage_->ChooseRecordDrive();

    const Strings kept = {"2020-01-15", "2020-03-10", "2020-03-11", "2020-3-01", "backup"};
    // One name for each pass, in date order. The fifth pass has no candidate left and must change
    // nothing.
    const struct {
        const char *gone;
    } passes[] = {{"2019-01-01"}, {"2019-12-30"}, {"2020-02-10"}, {"2020-03-05"}, {nullptr}};
    Strings left = Names(record);
    for (const auto &pass : passes) {
        SCOPED_TRACE(pass.gone ? pass.gone : "nothing left to delete");
        storage_->OpenMainThread();
        if (pass.gone)
            left.erase(std::find(left.begin(), left.end(), pass.gone));
        EXPECT_EQ(left, Names(record));
        EXPECT_EQ((Strings{"2020-03-10"}), Names(image)) << "every old snapshot day goes in the first pass";
        EXPECT_EQ(Strings{}, Names(Folder('F') + "/ORV Client/cam+3/QM_Record"));
    }
    EXPECT_EQ(kept, Names(record));
    EXPECT_EQ((Strings{"keep.avi"}), Names(outside.path() + "/QM_Record/2019-01-01")) << "the link's target stays";
    EXPECT_EQ((Strings{"2019-01-01"}), Names(Folder('E') + "/elsewhere"));
    EXPECT_EQ(1, CountLines("Not a day folder, left: " + record + "/backup")) << "logged once";
    EXPECT_EQ(1, CountLines("Not a day folder, left: " + record + "/2020-3-01"));
    EXPECT_EQ(1, CountLines("a recording in it is being written: " + record + "/2020-01-15"));
    EXPECT_EQ(1, CountLines("1 month.Delete Directory:" + record + "/2019-12-30"));
    EXPECT_EQ(1, CountLines("5 days.Delete Directory:" + record + "/2020-03-05"));
    EXPECT_EQ(1, CountLines("Not a camera folder, left: " + Folder('E') + "/ORV Client/link+2"));
}

TEST(LiveStorageMeasure, UnmappedUnmountedAndHungLocationsCountZero)
{
    testsupport::TempDir folder("measure"), nas("nas");
    DriveMapClear();
    ASSERT_EQ(0, DriveMapSet('E', folder.path()));
    // The third argument marks a mount point. The folder exists but nothing is mounted on it, so
    // it must count as 0 rather than show the space of the disk beneath.
    ASSERT_EQ(0, DriveMapSet('G', nas.path(), true));
    struct statvfs vfs;
    ASSERT_EQ(0, statvfs(folder.path().c_str(), &vfs));
    // f_bavail counts blocks of f_frsize bytes: 25600 blocks of 4096 bytes are 100 MB. The
    // tolerance of 64 MB allows for other programs writing between the two measurements.
    EXPECT_NEAR(double(vfs.f_bavail) * vfs.f_frsize / 1048576.0, LocationFreeMB("E:"), 64.0);
    EXPECT_EQ(0, LocationFreeMB("Q:")) << "unmapped";
    EXPECT_EQ(0, LocationFreeMB("G:")) << "nothing mounted there";
    DriveMapClear();

    // A measure that hangs (a network share gone away) gives 0 after the wait,
    // and 0 at once while it is still out.
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    // Uses the test's local variables by reference, so it has to return before the test ends. That
    // is why release is set and an answer awaited below.
    auto hung = [&] {
        calls++;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 42.0;
    };
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, FreeMBWithin("/share", hung, 200));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(0, FreeMBWithin("/share", hung, 5000));
    EXPECT_EQ(1, calls.load()) << "no second measure while the first is out";
    release = true;
    double back = 0;
    // The hung measure notices the release only after its sleep, so early tries may still give 0.
    // Up to 200 tries are made; both measures return 42, so it does not matter which one answers.
    for (int i = 0; i < 200 && back == 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        back = FreeMBWithin("/share", [] { return 42.0; }, 1000);
    }
    EXPECT_EQ(42.0, back);
}
