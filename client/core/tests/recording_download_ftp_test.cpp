// The download queue against a real FTP server (pyftpdlib) serving the
// servers' literal remote names: an export's four files fetched and cut,
// then the failures as a table with the batch's end and the folder's
// content, and the server killed, stalled, or the client closed mid-transfer.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackupImport.h"
#include "BackupIndex.h"
#include "CTextLog.h"
#include "ClientDBTest.h"
#include "ClientDebugPrint.h"
#include "RecordDownload.h"
#include "RecordNames.h"
#include "TestSupport.h"

using namespace clientcore;
using namespace std::chrono_literals;

namespace {

const char kUser[] = "backup";
const char kPassword[] = "Pw-9q'x\\Zk";   // never in a log line
const char kCamera[] = "cam";
// An export from 10:00:03 to 10:00:27 over four 8 s files.
const char *const kW = "cam+1_20240305-100000_4_8.avi";
// Each name carries the start and the length of its file. W covers 10:00:00 to 10:00:08 and Z
// 10:00:24 to 10:00:32, so the export from :03 to :27 keeps the last 5 s of W, the first 3 s of Z
// and all of X and Y.
const char *const kX = "cam+1_20240305-100008_4_8.avi";
const char *const kY = "cam+1_20240305-100016_4_8.avi";
const char *const kZ = "cam+1_20240305-100024_4_8.avi";
// Named like a recording but with no video in it, so the download works and the cut is what fails.
const char *const kJunk = "junk+1_20240305-100000_4_8.avi";

std::string PeerScript()
{
    return testsupport::SourceDir() + "/tests/peers/ftp/ftp_peer.py";
}

// The server's tree: every file under the folder ".\TestD" by the literal
// name ".\\rec\<name>", as the client asks for D:\rec\<name>.
struct ServerTree {
    testsupport::TempDir root{"ftproot"};
    std::string clip;   // a real 8 s AVI

    bool Make()
    {
        // On Linux a backslash is an ordinary character, so this is a single folder whose name is
        // a dot, a backslash and TestD.
        std::string drive = root / ".\\TestD";
        if (mkdir(drive.c_str(), 0755) != 0)
            return false;
        clip = root / "clip.avi";
        std::string out;
        // At 10 frames a second with a key frame every 10 frames, the clip can be cut without
        // re-encoding to within one second.
        if (testsupport::RunCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10",
                                     "-t", "8", "-c:v", "libx264", "-g", "10", "-pix_fmt", "yuv420p", "-f", "avi",
                                     clip},
                                    &out, 60s) != 0)
            return false;
        // The four recordings share these bytes, so a file fetched whole can be compared with the
        // clip itself.
        std::string bytes = testsupport::ReadFile(clip);
        for (const char *name : {kW, kX, kY, kZ})
            if (!testsupport::WriteFile(drive + "/.\\\\rec\\" + name, bytes))
                return false;
        return testsupport::WriteFile(drive + "/.\\\\rec\\" + kJunk, "this is no video at all");
    }
};

struct FtpPeer {
    testsupport::PeerProcess peer{"ftp"};
    // Stays -1 until the peer has told its port, which is how the fixture sees that it did not
    // start.
    int port = -1;

    bool Start(const std::string &root, int rate = 0)
    {
        std::vector<std::string> argv = {"/usr/bin/python3", PeerScript(), "--root", root, "--user", kUser,
                                         "--password", kPassword};
        // A rate of 0 means full speed: the option is then left out.
        if (rate > 0) {
            argv.push_back("--rate");
            argv.push_back(std::to_string(rate));
        }
        if (!peer.Start(argv))
            return false;
        port = peer.WaitForPort(10s);
        return port > 0;
    }
};

// The kind is -1 to cut from the start of the span, 1 to cut at its end and 0 for the whole file.
// With serverName given, the file is fetched under that name and stored under the other, which
// lets a test use a hostile local name for a file that exists.
RecFileForDL Item(const char *name, int kind, const char *serverName = nullptr)
{
    RecFileForDL item;
    item.serverId = 1;
    // The row is plain memory; zeroing it leaves the fields not set below as 0 or empty text.
    memset(&item.row, 0, sizeof item.row);
    // Counts on through all tests, so no two items share a file id; the queue's lookups and
    // removals go by that id.
    static int nextId = 1;
    item.row.MFileID = nextId++;
    item.row.MFileType = 1;
    item.row.MType = 4;
    item.row.MIPCID = 1;
    snprintf(item.row.MFileName, sizeof item.row.MFileName, "%s", name);
    snprintf(item.row.MFilePath, sizeof item.row.MFilePath, "D:\\rec\\%s", serverName ? serverName : name);
    // The start is in the name; every file is 8 s long.
    RecordName n;
    // Parsed from the server's name where there is one, because a hostile local name has no date
    // in it.
    if (ParseRecordNameSuffix(serverName ? serverName : name, &n)) {
        snprintf(item.row.MStartDate, sizeof item.row.MStartDate, "%s", StartDateText(n).c_str());
        // The stop is the start plus 8 s. 10:00:24 gives 10:00:32; a start at second 55 would
        // carry over to second 3 of the next minute.
        n.second += 8;
        if (n.second >= 60)
            n.second -= 60, n.minute++;
        snprintf(item.row.MStopDate, sizeof item.row.MStopDate, "%s", StartDateText(n).c_str());
    }
    item.row.MDuration = 8;
    item.cutKind = kind;
    // Every item gets the same span, even those whose file lies outside it.
    item.start = "2024-03-05 10:00:03";
    item.stop = "2024-03-05 10:00:27";
    return item;
}

// Every file below the folder, by its path below it.
std::set<std::string> Entries(std::string folder)
{
    // Batch folders end in a slash. Without it the cut at size + 1 drops just the folder and one
    // separator: "/a/b/" and "/a/b/X.avi" give "X.avi".
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    std::set<std::string> names;
    for (const std::string &path : testsupport::FilesBelow(folder, ""))
        names.insert(path.substr(folder.size() + 1));
    return names;
}

int RecordLines(const std::string &index, std::vector<IndexLine> *records = nullptr)
{
    int n = 0;
    ReadIndexLines(index, [&](const std::string &text) {
        IndexLine l;
        // Counts the lines that add a recording and passes over the header lines.
        if (ParseIndexLine(text, &l) && l.kind == IndexLine::InsertRecord) {
            n++;
            if (records)
                records->push_back(l);
        }
    });
    return n;
}

double ProbeSeconds(const std::string &path)
{
    std::string out;
    // -1 stands for a file ffprobe cannot read and lies outside the tolerance of both length
    // checks that use it.
    if (testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                                &out, 30s) != 0)
        return -1;
    return atof(out.c_str());
}

} // namespace

class RecordingDownloadFtp : public ClientDBTest {
protected:
    // Encoding the clip and starting the server take time, so both are done once and shared by the
    // tests of this suite. A test that slows, freezes or kills its server starts its own.
    static void SetUpTestSuite()
    {
        tree_ = new ServerTree;
        if (!tree_->Make())
            return;
        peer_ = new FtpPeer;
        peer_->Start(tree_->root.path());
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder it serves.
        delete peer_;
        delete tree_;
        peer_ = nullptr;
        tree_ = nullptr;
    }
    void SetUp() override
    {
        ClientDBTest::SetUp();
        ASSERT_TRUE(tree_ && !tree_->clip.empty()) << "no server tree (ffmpeg)";
        ASSERT_TRUE(peer_ && peer_->port > 0) << "the FTP peer did not start: " << peer_->peer.Output();
        Empty({"orvclient.qmimport", "orvclient.qmrecordfile"});
        base_ = work_ / "dl";
        // The queue looks this setting up when a batch is put in, so a test can change the folder
        // between two batches.
        ASSERT_EQ(0, local_.DBSetParam("MFtpDLDir", base_.c_str()));
    }

    FtpAccount Account(int port, const char *password = kPassword)
    {
        FtpAccount a;
        a.user = kUser;
        a.password = password;
        a.port = port;
        // Short limits, so the tests with a dead or frozen server end within seconds.
        a.connectTimeoutSeconds = 2;
        a.lowSpeedSeconds = 2;
        return a;
    }
    std::unique_ptr<CRecordDownload> Queue(const FtpAccount &account)
    {
        // The first function turns a server id into a host and knows server 1 alone, the id that
        // Item gives to its files.
        auto q = std::make_unique<CRecordDownload>(
            &local_, [](int serverId, std::string *host) {
                *host = "127.0.0.1";
                return serverId == 1;
            },
            account);
        q->Start();
        return q;
    }
    static bool WaitEnded(CRecordDownload &q, uint32_t stamp, DownloadBatchState *state,
                          std::chrono::milliseconds limit = 30s)
    {
        // Batch fills the state before ended is read. Waiting for Idle as well means the caller
        // looks at the folder when the worker has nothing left to do.
        return testsupport::WaitFor([&] { return q.Batch(stamp, state) && state->ended && q.Idle(); }, limit);
    }

    // A batch on a slow server of its own, returned once its first file's
    // transfer runs (its ".part" is there).
    void StartOnSlowServer(FtpPeer &slow, std::vector<RecFileForDL> items, std::unique_ptr<CRecordDownload> *q,
                           uint32_t *stamp, DownloadBatchState *s)
    {
        // The low rate stretches the transfer so that a test can step in while it runs. This
        // helper returns void because the ASSERT macros need that, so its results go out through
        // pointers and callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(slow.Start(tree_->root.path(), 16 * 1024)) << slow.peer.Output();
        *q = Queue(Account(slow.port));
        DownloadBatchSpec spec;
        spec.camera = kCamera;
        ASSERT_EQ(0, (*q)->Enqueue(spec, std::move(items), stamp));
        ASSERT_TRUE((*q)->Batch(*stamp, s));
        // The wait looks for X's partial file, so the first item passed in must be X.
        const std::string part = s->folder + kX + ".part";
        ASSERT_TRUE(testsupport::WaitFor([&] { return access(part.c_str(), F_OK) == 0; }, 10s));
    }

    static ServerTree *tree_;
    static FtpPeer *peer_;
    testsupport::TempDir work_{"download"};
    std::string base_;
};

ServerTree *RecordingDownloadFtp::tree_ = nullptr;
FtpPeer *RecordingDownloadFtp::peer_ = nullptr;

TEST_F(RecordingDownloadFtp, BatchesEndAsTheirFilesDid)
{
    // Everything the queue logs goes to a text log: no line may hold the password.
    testsupport::TempDir logDir("log");
    CTextLog log(logDir.path());
    SetClientTextLog(&log);
    struct Case {
        const char *what;
        std::string camera;
        std::vector<RecFileForDL> items;
        const char *password;
        const char *endText;
        // A file counts as fetched once it has arrived, even if its cut fails. The junk file
        // therefore gives fetched 1, failed 0 and keptUncut 1, and the batch still ends in
        // "Fail!". One missing file among three does the same, with the other two kept.
        int fetched, failed, keptUncut;
        std::set<std::string> folder;   // below the batch folder
    } cases[] = {
        {"an export over four files", kCamera,
         {Item(kW, -1), Item(kZ, 1), Item(kX, 0), Item(kY, 0)}, kPassword, "Success!", 4, 0, 0,
         {"Info.db", "cam+1_20240305-100003_4_5.avi", "cam+1_20240305-100024_4_3.avi", kX, kY}},
        {"a missing file (550)", kCamera, {Item("cam+1_20240305-110000_4_8.avi", 0)}, kPassword, "Fail!", 0, 1, 0,
         {"Info.db"}},
        {"a wrong password (530)", kCamera, {Item(kX, 0)}, "wrong", "Fail!", 0, 1, 0, {"Info.db"}},
        {"one failure then successes", kCamera,
         {Item("cam+1_20240305-110000_4_8.avi", 0), Item(kX, 0), Item(kY, 0)}, kPassword, "Fail!", 2, 1, 0,
         {"Info.db", kX, kY}},
        {"a non-AVI file whose cut fails", kCamera, {Item(kJunk, -1)}, kPassword, "Fail!", 1, 0, 1,
         {"Info.db", kJunk}},
        {"hostile camera and file names", "../x", {Item("../../e.avi", 0, kX)}, kPassword, "Success!", 1, 0, 0,
         {"Info.db", SanitizeNameComponent(std::string("../../e.avi"))}},
        {"a camera name with a line break", "new\nline", {Item("a/b.avi", 0, kY)}, kPassword, "Success!", 1, 0, 0,
         {"Info.db", "a_b.avi"}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A queue per case, because the account with its password is fixed when the queue is made.
        auto q = Queue(Account(peer_->port, c.password));
        DownloadBatchSpec spec;
        spec.camera = c.camera;
        spec.spanStart = "2024-03-05 10:00:03";
        spec.spanStop = "2024-03-05 10:00:27";
        const size_t count = c.items.size();
        uint32_t stamp = 0;
        ASSERT_EQ(0, q->Enqueue(spec, c.items, &stamp));
        DownloadBatchState s;
        ASSERT_TRUE(WaitEnded(*q, stamp, &s));
        EXPECT_EQ(c.endText, s.endText);
        EXPECT_EQ(c.endText == std::string("Success!") ? DL_MSG_SUCCESS : DL_MSG_FAIL, s.endMessage);
        EXPECT_EQ((int)count, s.queued);
        EXPECT_EQ(c.fetched, s.fetched);
        EXPECT_EQ(c.failed, s.failed);
        EXPECT_EQ(c.keptUncut, s.keptUncut);
        EXPECT_EQ(0, s.abandoned);
        // Progress counts files that are done with, not files that succeeded, so a failed batch
        // also reaches 100.
        EXPECT_EQ(100, DownloadProgress(s));
        // One folder, inside the download folder, holding what was fetched.
        EXPECT_EQ(0u, s.folder.find(base_ + "/")) << s.folder;
        EXPECT_EQ(std::string::npos, s.folder.find("/..")) << s.folder;
        // An exact match, so a left-over partial file or the uncut original beside its cut would
        // fail it.
        EXPECT_EQ(c.folder, Entries(s.folder));
        std::vector<IndexLine> records;
        EXPECT_EQ(c.fetched, RecordLines(s.folder + "Info.db", &records));
        for (const IndexLine &r : records) {
            // In the index the camera field holds the batch's stamp, not the camera id 1 the item
            // came with; the import below finds its rows by it.
            EXPECT_EQ((int)stamp, r.record.MIPCID);
            // The path is the local one in the batch folder, no longer the server's.
            EXPECT_EQ(s.folder + r.record.MFileName, r.record.MFilePath);
            EXPECT_TRUE(c.folder.count(r.record.MFileName)) << r.record.MFileName;
        }
        // The folder imports, with a row per file it holds.
        ImportStats st;
        ASSERT_EQ(0, ImportBackupFolder(local_, s.folder, &st));
        EXPECT_EQ((int)stamp, st.devId);
        EXPECT_EQ(std::to_string(c.fetched),
                  Scalar("SELECT COUNT(*) FROM orvclient.qmrecordfile WHERE MIPCID = " + std::to_string((int)stamp)));
        q->Stop();
    }
    // Each batch has a stamp of its own, so the seven imports stand side by side and none has
    // replaced another.
    EXPECT_EQ(std::to_string(sizeof cases / sizeof cases[0]), Scalar("SELECT COUNT(*) FROM orvclient.qmimport"));
    // Detached before the log object goes out of scope, since the logging functions would
    // otherwise keep a pointer to it.
    SetClientTextLog(nullptr);
    // Nothing landed beside the download folder.
    EXPECT_EQ(std::set<std::string>{"dl"}, [&] {
        std::set<std::string> top;
        // Reduces each path to its first part, so everything inside the download folder counts as
        // one entry.
        for (const std::string &e : Entries(work_.path() + "/"))
            top.insert(e.substr(0, e.find('/')));
        return top;
    }());
    const std::string text = testsupport::ReadFile(log.CurrentPath());
    EXPECT_NE(std::string::npos, text.find("playback print1111111: back up error ,error code:"));
    EXPECT_NE(std::string::npos, text.find("530")) << "the refused login's reply is logged";
    EXPECT_EQ(std::string::npos, text.find(kPassword));
    // The beginning alone is looked for too, in case the password were logged cut short or escaped
    // at its special characters.
    EXPECT_EQ(std::string::npos, text.find("Pw-9q"));
}

TEST_F(RecordingDownloadFtp, ExportFilesAreTheServersOrCutToTheSpan)
{
    auto q = Queue(Account(peer_->port));
    DownloadBatchSpec spec;
    spec.camera = kCamera;
    spec.spanStart = "2024-03-05 10:00:03";
    spec.spanStop = "2024-03-05 10:00:27";
    uint32_t stamp = 0;
    // In the order an export queues them, the two cut files first; the records in the index follow
    // that order.
    ASSERT_EQ(0, q->Enqueue(spec, {Item(kW, -1), Item(kZ, 1), Item(kX, 0), Item(kY, 0)}, &stamp));
    DownloadBatchState s;
    ASSERT_TRUE(WaitEnded(*q, stamp, &s));
    ASSERT_EQ("Success!", s.endText);
    const std::string whole = testsupport::ReadFile(tree_->clip);
    // Byte for byte: a file wholly inside the span is stored as it came and not written anew.
    EXPECT_EQ(whole, testsupport::ReadFile(s.folder + kX));
    EXPECT_EQ(whole, testsupport::ReadFile(s.folder + kY));
    // Within a GOP (1 s) of the span's part of each file.
    EXPECT_NEAR(5.0, ProbeSeconds(s.folder + "cam+1_20240305-100003_4_5.avi"), 1.2);
    EXPECT_NEAR(3.0, ProbeSeconds(s.folder + "cam+1_20240305-100024_4_3.avi"), 1.2);
    // The file: an empty line, the three header lines, four record lines, CR LF ends.
    const std::string text = testsupport::ReadFile(s.folder + "Info.db");
    EXPECT_EQ(0u, text.find("\r\ndelete from qmimport where MDevID = " + std::to_string(stamp) + "\r\n"));
    // The line break stands in front of each line, not behind it: three header lines and four
    // records make seven, the text begins with a break and the last line has none after it.
    EXPECT_EQ(7, (int)std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(7, (int)std::count(text.begin(), text.end(), '\r'));
    std::vector<IndexLine> records;
    ASSERT_EQ(4, RecordLines(s.folder + "Info.db", &records));
    // The record describes the cut file. W now starts at :03 and lasts 5 s, and Z, second in the
    // queue, ends at :27 after 3 s.
    EXPECT_STREQ("2024-03-05 10:00:03", records[0].record.MStartDate);
    EXPECT_EQ(5, records[0].record.MDuration);
    EXPECT_STREQ("2024-03-05 10:00:27", records[1].record.MStopDate);
    EXPECT_EQ(3, records[1].record.MDuration);
    // The record file page finds a file in that camera's batch folders only.
    EXPECT_TRUE(q->IsFileDownloaded(kCamera, kX));
    EXPECT_FALSE(q->IsFileDownloaded("other", kX));
    EXPECT_FALSE(q->IsFileDownloaded(kCamera, kW));   // stored cut, under its new name
}

TEST_F(RecordingDownloadFtp, TheQueueAnswersItsProducers)
{
    // No worker yet: the queue only holds what is put in.
    CRecordDownload q(&local_, [](int, std::string *) { return false; }, Account(peer_->port));
    DownloadBatchSpec spec;
    spec.camera = kCamera;
    std::vector<RecFileForDL> items = {Item(kX, 0), Item(kY, 0), Item(kW, 0)};
    // Noted now, because the removals below go by file id.
    const int head = items[0].row.MFileID, second = items[1].row.MFileID;
    const uint64_t before = q.ChangeCount();
    uint32_t first = 0;
    ASSERT_EQ(0, q.Enqueue(spec, items, &first));
    EXPECT_GT(q.ChangeCount(), before);
    EXPECT_EQ(3, q.QueueLength());
    EXPECT_FALSE(q.Idle());
    EXPECT_TRUE(q.IsFileQueued(head));
    EXPECT_TRUE(q.IsFileQueued(head, 1));
    // The second argument narrows the question to one server, and the items belong to server 1.
    EXPECT_FALSE(q.IsFileQueued(head, 2));
    // The head is the next to be fetched: it stays.
    EXPECT_FALSE(q.RemoveQueued(head));
    EXPECT_TRUE(q.RemoveQueued(second));
    EXPECT_FALSE(q.IsFileQueued(second));
    EXPECT_EQ(2, q.QueueLength());
    // An export discards what is queued; its own batch then holds the queue.
    spec.clearQueue = true;
    uint32_t next = 0;
    ASSERT_EQ(0, q.Enqueue(spec, {Item(kZ, 1)}, &next));
    EXPECT_EQ(1, q.QueueLength());
    DownloadBatchState s;
    ASSERT_TRUE(q.Batch(first, &s));
    EXPECT_TRUE(s.ended);
    // One file taken out with RemoveQueued and two discarded by the new batch: removed files count
    // as abandoned too.
    EXPECT_EQ(3, s.abandoned);
    EXPECT_EQ("Fail!", s.endText);
    ASSERT_TRUE(q.Batch(next, &s));
    EXPECT_FALSE(s.ended);
    EXPECT_EQ(0, DownloadProgress(s));
    // An ended batch stays known, so a page can still show how it came out.
    EXPECT_EQ(2u, q.Batches().size());
    q.ClearQueue();
    EXPECT_TRUE(q.Idle());
    // A download folder whose batch folders would not fit an import's path is refused.
    const std::string deep = work_.path() + "/" + std::string(240, 'd');
    ASSERT_EQ(0, local_.DBSetParam("MFtpDLDir", deep.c_str()));
    // A usable folder that is too long gives a different message from one that is not usable at
    // all, as the relative path below shows.
    EXPECT_EQ(DL_MSG_PATH_ERROR, q.Enqueue(spec, {Item(kX, 0)}, &next));
    EXPECT_EQ(0, q.QueueLength());
    // No usable download folder: nothing is queued.
    ASSERT_EQ(0, local_.DBSetParam("MFtpDLDir", "relative\\dl"));
    EXPECT_EQ(DL_MSG_DIR_ERROR, q.Enqueue(spec, {Item(kX, 0)}, &next));
    EXPECT_EQ(0, q.QueueLength());
}

TEST_F(RecordingDownloadFtp, AFileWhoseLineCannotBeWrittenFailsItsBatch)
{
    // Made by hand, because the fixture's Queue starts the worker at once and the index has to be
    // spoilt before that.
    auto q = std::make_unique<CRecordDownload>(
        &local_, [](int, std::string *host) { return *host = "127.0.0.1", true; }, Account(peer_->port));
    DownloadBatchSpec spec;
    spec.camera = kCamera;
    uint32_t stamp = 0;
    // Putting a batch in already creates its folder and index, so there is an Info.db to remove
    // before any file is fetched.
    ASSERT_EQ(0, q->Enqueue(spec, {Item(kX, 0)}, &stamp));
    DownloadBatchState s;
    ASSERT_TRUE(q->Batch(stamp, &s));
    // The index goes before the worker starts: no line can be appended.
    ASSERT_EQ(0, unlink((s.folder + "Info.db").c_str()));
    // A folder of that name makes every attempt to open the index for writing fail, whatever
    // rights the test runs with.
    ASSERT_EQ(0, mkdir((s.folder + "Info.db").c_str(), 0755));
    q->Start();
    ASSERT_TRUE(WaitEnded(*q, stamp, &s));
    EXPECT_EQ("Fail!", s.endText);
    EXPECT_EQ(1, s.fetched);
    // The transfer itself worked, so the file counts as fetched; the missing record alone turns
    // the end into a failure, since an import would not learn of the file.
    EXPECT_EQ(1, s.lineNotWritten);
    // The file stays whole where it landed.
    EXPECT_EQ(testsupport::ReadFile(tree_->clip), testsupport::ReadFile(s.folder + kX));
}

TEST_F(RecordingDownloadFtp, FiveFailuresInARowAbandonTheQueueWhenTheServerDies)
{
    // A server of its own, killed once a first batch is in; the next
    // batch's files then fail until five in a row empty the queue.
    FtpPeer dying;
    ASSERT_TRUE(dying.Start(tree_->root.path())) << dying.peer.Output();
    auto q = Queue(Account(dying.port));
    DownloadBatchSpec spec;
    spec.camera = kCamera;
    uint32_t first = 0, second = 0;
    ASSERT_EQ(0, q->Enqueue(spec, {Item(kX, 0)}, &first));
    DownloadBatchState s;
    ASSERT_TRUE(WaitEnded(*q, first, &s));
    ASSERT_EQ("Success!", s.endText);
    // The worker is idle at this point, so the kill hits no transfer of the first batch.
    ASSERT_TRUE(dying.peer.Kill());
    std::vector<RecFileForDL> items;
    // Seven files against a limit of five: five are tried and fail, and the last two are abandoned
    // untried.
    for (int i = 0; i < 7; i++)
        items.push_back(Item(i % 2 ? kX : kY, 0));
    ASSERT_EQ(0, q->Enqueue(spec, items, &second));
    EXPECT_NE(first, second);
    ASSERT_TRUE(WaitEnded(*q, second, &s));
    EXPECT_EQ("Fail!", s.endText);
    EXPECT_EQ(0, s.fetched);
    EXPECT_EQ(5, s.failed);
    EXPECT_EQ(2, s.abandoned);
    EXPECT_EQ(100, DownloadProgress(s));
    EXPECT_EQ(0, q->QueueLength());
    // The run of failures is still there after the queue has been emptied.
    EXPECT_EQ(5, q->FailCount());
    EXPECT_EQ(std::set<std::string>{"Info.db"}, Entries(s.folder));
    // The first batch keeps its end.
    ASSERT_TRUE(q->Batch(first, &s));
    EXPECT_EQ("Success!", s.endText);
}

TEST_F(RecordingDownloadFtp, AStalledServerFailsItsFileWithinTheBound)
{
    FtpPeer slow;
    // Declared after the server, so it is destroyed first and its worker is gone before the server
    // is.
    std::unique_ptr<CRecordDownload> q;
    uint32_t stamp = 0;
    DownloadBatchState s;
    ASSERT_NO_FATAL_FAILURE(StartOnSlowServer(slow, {Item(kX, 0)}, &q, &stamp, &s));
    ASSERT_TRUE(slow.peer.Freeze());
    auto frozen = std::chrono::steady_clock::now();
    // Two tries, each ended by the 2 s low-speed or reply bound.
    ASSERT_TRUE(WaitEnded(*q, stamp, &s, 15s));
    // Tighter than the 15 s wait above, so a slow end is reported with its time and not just as a
    // batch that did not end.
    EXPECT_LT(std::chrono::steady_clock::now() - frozen, 9s);
    EXPECT_EQ("Fail!", s.endText);
    EXPECT_EQ(1, s.failed);
    // The partial file seen before the freeze has been removed.
    EXPECT_EQ(std::set<std::string>{"Info.db"}, Entries(s.folder));
    // Let go again so that the peer can be shut down in the normal way.
    slow.peer.Thaw();
}

TEST_F(RecordingDownloadFtp, ClosingMidTransferEndsWithinASecondAndLeavesNothing)
{
    FtpPeer slow;
    std::unique_ptr<CRecordDownload> q;
    uint32_t stamp = 0;
    DownloadBatchState s;
    // One file in transfer and one still waiting, so the stop has to deal with both; the two
    // together make the abandoned count of 2.
    ASSERT_NO_FATAL_FAILURE(StartOnSlowServer(slow, {Item(kX, 0), Item(kY, 0)}, &q, &stamp, &s));
    auto closing = std::chrono::steady_clock::now();
    q->Stop();
    // At this rate the transfer would go on much longer if Stop waited for it, so it has to be
    // broken off.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
    EXPECT_FALSE(q->Running());
    EXPECT_EQ(std::set<std::string>{"Info.db"}, Entries(s.folder));
    EXPECT_EQ(0, RecordLines(s.folder + "Info.db"));
    // The batch can still be asked for after the worker has stopped, and it has been given an end.
    ASSERT_TRUE(q->Batch(stamp, &s));
    EXPECT_EQ(2, s.abandoned);
    EXPECT_TRUE(s.ended);
    EXPECT_EQ("Fail!", s.endText);
}

TEST_F(RecordingDownloadFtp, TheServersOwnFtpServiceServesTheRemoteNames)
{
    // hubftp maps ".\TestD" to the folder of unit D and reads backslashes as separators.
    testsupport::TempDir unit("unitD");
    // A real folder here, unlike the shared tree, where rec is part of each file's name.
    ASSERT_EQ(0, mkdir((unit / "rec").c_str(), 0755));
    const std::string clip = testsupport::ReadFile(tree_->clip);
    ASSERT_TRUE(testsupport::WriteFile(unit / "rec" + "/" + kW, clip));
    ASSERT_TRUE(testsupport::WriteFile(unit / "rec" + "/" + kX, clip));
    testsupport::PeerProcess hub("hubftp");
    const int port = testsupport::FreePort();
    const std::string config = hub.File("hubftp.json");
    // A backslash in the password is escaped once for C++ and once more for JSON, so that the
    // service reads the same text the client sends.
    ASSERT_TRUE(testsupport::WriteFile(config, "{\"port\": " + std::to_string(port) + ", \"user\": \"" + kUser +
                                                   "\", \"password\": \"Pw-9q'x\\\\Zk\", \"drives\": {\"D\": "
                                                   "{\"folder\": \"" +
                                                   unit.path() + "\", \"mount\": false}}}\n"));
    ASSERT_TRUE(hub.Start({"/usr/bin/python3", testsupport::SourceDir() + "/server/ftpservice/hubftp.py", config}));
    // This service is given its port and does not report it, so the test tries to connect until
    // something accepts.
    ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::PortAccepts(port); }, 10s)) << hub.Output();
    auto q = Queue(Account(port));
    DownloadBatchSpec spec;
    spec.camera = kCamera;
    spec.spanStart = "2024-03-05 10:00:03";
    spec.spanStop = "2024-03-05 10:00:27";
    uint32_t stamp = 0;
    ASSERT_EQ(0, q->Enqueue(spec, {Item(kW, -1), Item(kX, 0)}, &stamp));
    DownloadBatchState s;
    ASSERT_TRUE(WaitEnded(*q, stamp, &s));
    EXPECT_EQ("Success!", s.endText) << hub.Output();
    EXPECT_EQ(clip, testsupport::ReadFile(s.folder + kX));
    // One cut and one whole file, as with the other server: the client asks for the same remote
    // names, and just the way they are mapped to folders differs.
    EXPECT_EQ((std::set<std::string>{"Info.db", "cam+1_20240305-100003_4_5.avi", kX}), Entries(s.folder));
    // The queue stops first, so its worker does not see the service disappear.
    q->Stop();
    hub.Stop();
}
