// The local recording search on a tree of named files over several days: the
// camera name holds "_", other cameras' folders sit beside it, and files still
// being written carry no length.
#include <sys/stat.h>

#include "MediaFixture.h"
#include "SdkState.h"
#include "TestSupport.h"

using namespace camkitmedia;

namespace {

// Makes the folders above the file and then the file itself with one byte, as the search goes by
// names and not by contents.
void Touch(const std::string &root, const std::string &relative)
{
    size_t at = 0;
    while ((at = relative.find('/', at)) != std::string::npos) {
        // Creates one level per slash: for "ORV/a/b.avi" first ORV, then ORV/a. A folder left by
        // an earlier call makes mkdir fail, which does no harm.
        mkdir((root + "/" + relative.substr(0, at)).c_str(), 0755);
        // Steps past the slash; otherwise find would return the same one forever.
        at++;
    }
    testsupport::WriteFile(root + "/" + relative, "x");
}

std::vector<std::string> Names(const RecordFileEntry &head, const std::string &root)
{
    std::vector<std::string> names;
    // The caller's head is the first entry, and an empty path in it means nothing was found.
    for (const RecordFileEntry *e = &head; e && e->path[0]; e = e->next)
        names.push_back(std::string(e->path).substr(root.size() + 1));
    return names;
}

// The name holds camera, handle, date, time, type and length: kA is a manual recording from
// 10:00:00 of 30 s. kD lies under handle 1007, so finding it shows that the search goes by camera
// name and not by the current handle.
const char kA[] = "ORV/front_door+1000/QM_Record/2026-12-21/front_door+1000_20261221-100000_1_30.avi";
const char kB[] = "ORV/front_door+1000/QM_Record/2026-12-21/front_door+1000_20261221-110000_2_40.avi";
const char kC[] = "ORV/front_door+1000/QM_Record/2026-12-21/front_door+1000_20261221-175959_4_50.avi";
const char kD[] = "ORV/front_door+1007/QM_Record/2026-12-22/front_door+1007_20261222-080000_1_60.avi";
const char kE[] = "ORV/front_door+1000/QM_Record/2026-12-23/front_door+1000_20261223-180000_1_5.avi";

} // namespace

TEST_F(MediaTest, FindFilesReadsNamesFromTheRightAndKeepsToTheWindow)
{
    testsupport::TempDir dir("camkit-find");
    for (const char *file : {kA, kB, kC, kD, kE}) Touch(dir.path(), file);
    for (const char *other : {
             // outside the window, by a second and by a day
             "ORV/front_door+1000/QM_Record/2026-12-20/front_door+1000_20261220-235959_1_10.avi",
             "ORV/front_door+1000/QM_Record/2026-12-23/front_door+1000_20261223-180001_1_5.avi",
             "ORV/front_door+1000/QM_Record/2026-12-24/front_door+1000_20261224-000000_1_5.avi",
             // still being written
             "ORV/front_door+1000/QM_Record/2026-12-21/front_door+1000_20261221-130000_1.avi",
             // other cameras, one whose name starts like this one's
             "ORV/front+1001/QM_Record/2026-12-21/front+1001_20261221-100000_1_30.avi",
             "ORV/front_door2+1003/QM_Record/2026-12-21/front_door2+1003_20261221-100000_1_30.avi",
             // not recordings
             "ORV/front_door+1000/QM_Record/2026-12-21/notes.txt",
             "ORV/front_door+1000/QM_Record/2026-12-21/front_door+1000_20261221-100000_1_30.jpg",
             "ORV/front_door+1000/QM_Record/unsorted/front_door+1000_20261221-100000_1_30.avi",
         })
        Touch(dir.path(), other);

    struct Case {
        const char *what;
        int type;
        FindTime from, to;
        std::vector<std::string> found;
    };
    // Both ends belong to the window: kE at 18:00:00 on the last day is found, the file one second
    // later is not.
    const FindTime first = {2026, 12, 21, 0, 0, 0}, last = {2026, 12, 23, 18, 0, 0};
    // Type 0 takes all types. Type 3 finds kC although its name says 4. A day without files is a
    // success with an empty list.
    const Case cases[] = {
        {"every type", 0, first, last, {kA, kB, kC, kD, kE}},
        {"manual", 1, first, last, {kA, kD, kE}},
        {"motion", 2, first, last, {kB}},
        {"type 3 as schedule", 3, first, last, {kC}},
        {"schedule", 4, first, last, {kC}},
        {"one day from 10:00 to 18:00", 0, {2026, 12, 21, 10, 0, 0}, {2026, 12, 21, 18, 0, 0}, {kA, kB, kC}},
        {"a day without files", 0, {2026, 11, 2, 0, 0, 0}, {2026, 11, 2, 23, 59, 59}, {}},
    };
    for (const Case &c : cases) {
        RecordFileEntry head = {};
        ASSERT_EQ(0, Qm_IpcClient_FindFiles(handle_, dir.path().c_str(), c.type, &c.from, &c.to, &head)) << c.what;
        // Vectors compare in order, so the entries must also come sorted by time.
        EXPECT_EQ(c.found, Names(head, dir.path())) << c.what;
        // The head lives on this stack frame, so the call deals with the entries linked after it
        // and has to leave next null.
        Qm_IpcClient_DestroyFindFiles(&head);
        EXPECT_EQ(nullptr, head.next);
    }

    // The entry holds what the name says, also with "_" in the camera's name.
    RecordFileEntry head = {};
    const FindTime day = {2026, 12, 22, 0, 0, 0}, dayEnd = {2026, 12, 22, 23, 59, 59};
    ASSERT_EQ(0, Qm_IpcClient_FindFiles(handle_, dir.path().c_str(), 0, &day, &dayEnd, &head));
    EXPECT_EQ(dir / kD, head.path);
    // Comparing all the numbers at once prints the whole entry on failure: 08:00:00, 60 s, type 1.
    EXPECT_EQ((std::vector<int>{2026, 12, 22, 8, 0, 0, 60, 1}),
              (std::vector<int>{head.year, head.month, head.day, head.hour, head.minute, head.second, head.length,
                                head.type}));
}

TEST_F(MediaTest, FindFilesRefusesMissingArgumentsAndAFolderWithoutTheCamera)
{
    testsupport::TempDir dir("camkit-find-none");
    // The folder tree exists but holds another camera alone. That is an error, unlike a known
    // camera without matches, which gives 0.
    Touch(dir.path(), "ORV/other+1000/QM_Record/2026-12-21/other+1000_20261221-100000_1_30.avi");
    const FindTime from = {2026, 12, 21, 0, 0, 0}, to = {2026, 12, 21, 23, 59, 59};
    RecordFileEntry head = {};
    EXPECT_EQ(-1, Qm_IpcClient_FindFiles(handle_, dir.path().c_str(), 0, &from, &to, &head));
    EXPECT_EQ(-1, Qm_IpcClient_FindFiles(handle_, "", 0, &from, &to, &head));
    EXPECT_EQ(-1, Qm_IpcClient_FindFiles(handle_, dir.path().c_str(), 0, nullptr, &to, &head));
    EXPECT_EQ(-1, Qm_IpcClient_FindFiles(handle_, dir.path().c_str(), 0, &from, &to, nullptr));
    // The refusals above may have left a code, so it is cleared before the one that is checked.
    camkit::SetLastError(0);
    EXPECT_EQ(-1, Qm_IpcClient_FindFiles(999, dir.path().c_str(), 0, &from, &to, &head));
    EXPECT_EQ(CAMKIT_ERR_NO_LOGIN, Qm_Sdk_GetLastError());
    EXPECT_EQ(0, Qm_IpcClient_DestroyFindFiles(nullptr));
}
