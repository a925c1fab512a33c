// The recording export and the record file download page against a real
// deskhub: its own database rows for four one-minute recordings W X Y Z of
// camera Gate1 (and a fifth, V) written below the folder its drive C: maps
// to, its FTP service on a free port that the client's setting names, and
// the Playback page's download queue and worker, the page on an Xvfb of the
// suite's own. One server and one set of files serve every section (the
// suite's fixture).
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include "BackupImport.h"
#include "CClientContext.h"
#include "CameraManagers.h"
#include "CFileDownloadDlg.h"
#include "CLivePlayViewDlg.h"
#include "CMainFrame.h"
#include "CPlaybackPage.h"
#include "CPlayDlg.h"
#include "CVideoTile.h"
#include "CReportCtrl.h"
#include "CmsUsers.h"
#include "DeskhubProcess.h"
#include "DownloadNames.h"
#include "RcdExportDlg.h"
#include "ServerAccess.h"
#include "UiTestSupport.h"
#include "WindowHelpers.h"
#include "XvfbDisplay.h"

using e2e::Db;
using e2e::DeskhubProcess;
using e2e::Quote;
using namespace clientcore;
using namespace clientui;
using uitest::PumpUntil;

namespace {

// Made in main before the QApplication and deleted after it; the test reads the root window of
// this display for the picture check.
testsupport::XvfbDisplay *g_Xvfb = nullptr;
// Empty when the display came up, otherwise the reason it did not. The picture check then fails
// with this text instead of being skipped.
std::string g_NoDisplay;

const char kUser[] = "exporter";
// The password holds a single quote, so SQL text that carries it has to escape it.
const char kPassword[] = "exp0rt'Pass";
// The same day is also spelled out in NameOf, in the recording folder, in the rows' file paths and
// in the picker texts; a change here has to be made there too.
const char kDay[] = "2024-03-05";

// The start needs two digits in each field, because NameOf makes the six digits of the file name
// by dropping the colons.
struct Recording {
    const char *key;
    const char *start;   // HH:MM:SS on kDay
};
// The sections address these by index, 0 for W up to 4 for V, so the order is fixed. W to Z touch
// each other and cover 10:00:00 to 10:04:00 without a gap. V stands apart at 10:10:00, outside the
// spans of the other sections, so it can be deleted at the end without changing their results.
const Recording kFiles[] = {{"W", "10:00:00"}, {"X", "10:01:00"}, {"Y", "10:02:00"}, {"Z", "10:03:00"},
                            {"V", "10:10:00"}};

// The name carries the start and, last, the length in seconds: W gives
// Gate1+1_20240305-100000_4_60.avi. A cut file is expected under the same pattern with its own
// start and length.
std::string NameOf(const Recording &r)
{
    std::string hms = r.start;
    hms.erase(std::remove(hms.begin(), hms.end(), ':'), hms.end());
    return "Gate1+1_20240305-" + hms + "_4_60.avi";
}

// Seconds ffprobe finds in a file, -1 when it reads none.
double ProbedSeconds(const std::string &path)
{
    std::string out;
    if (testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
                                &out, std::chrono::seconds(30)) != 0)
        return -1;
    // Text that is no number, such as N/A for an unknown duration, gives 0, which fails the
    // duration checks just as -1 does.
    return atof(out.c_str());
}

// What "ffmpeg -v error" says decoding the whole file ("" when silent).
std::string DecodeErrors(const std::string &path)
{
    std::string out;
    // The null output makes ffmpeg decode everything and write no file; -nostdin keeps it from
    // reading the test's own input.
    int rc = testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, &out,
                                     std::chrono::seconds(60));
    // The exit code goes into the text, so a run that fails without a message still differs from
    // the "" the callers expect.
    return rc == 0 ? out : "exit " + std::to_string(rc) + ": " + out;
}

// Splits at line feeds and drops one carriage return before each. The piece after the last line
// feed counts as a line too: "a\r\nb" gives two lines, "a\n" gives "a" and "", and an empty text
// gives one empty line. The line counts expected of Info.db rest on this.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t at = text.find('\n', from);
        std::string line = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        if (at == std::string::npos)
            return out;
        // When the text ends in a line feed, this equals its size; substr accepts that position
        // and gives the last, empty line.
        from = at + 1;
    }
}

// A set, so the order of the listing does not matter. Plain ls leaves out names that begin with a
// dot, and the empty piece after the last line feed is skipped.
std::set<std::string> FilesIn(const std::string &folder)
{
    std::set<std::string> out;
    std::string list;
    testsupport::RunCommand({"ls", "-1", folder}, &list);
    for (const std::string &l : Lines(list))
        if (!l.empty())
            out.insert(l);
    return out;
}

// The frame's way to the server for the pages: its databases and its link.
class FrameAccess : public IServerAccess {
public:
    // Registers itself as the access the pages use, and the destructor takes it back. It holds the
    // frame by reference, so it has to be declared after the frame and outlive the pages that send
    // through it.
    explicit FrameAccess(CMainFrame &frame) : frame_(frame) { SetServerAccess(this); }
    ~FrameAccess() override { SetServerAccess(nullptr); }
    ServerDB GetServerDB(int serverId, int online) override { return frame_.GetServerDB(serverId, online); }
    int SendUserChangedMsgToServer(int serverId) override
    {
        // The link reports success with a positive number, while the pages' interface wants 0 for
        // success and -1 for failure.
        return frame_.Link().SendUserChangedMsgToServer(serverId) > 0 ? 0 : -1;
    }
    int SendDeleteRecordFileMsgToServer(int serverId, int fileId) override
    {
        // Noted before the link is tried, so the list tells that a page asked for the deletion,
        // whatever became of the message. The Delete File section reads it to see whether a
        // refusal came first.
        sent.push_back(fileId);
        return frame_.Link().SendDeleteRecordFileMsgToServer(serverId, fileId) > 0 ? 0 : -1;
    }
    std::vector<int> sent;

private:
    CMainFrame &frame_;
};

// The message boxes the pages show, by text id; questions are answered yes.
struct Boxes : uitest::Boxes {
    // The answerer keeps a pointer to this object, so the object must live as long as pages can
    // show boxes; the test declares it first for that reason.
    Boxes()
    {
        SetBoxAnswerer([this](const std::string &id, const QString &text) {
            shown.push_back(id);
            texts.push_back(text);
            // 610013 is the question asked when an export is closed while it runs. Answering OK to
            // a question would not be the yes that lets the action go on.
            return id == "300010" || id == "610013" ? (int)BOX_ANSWER_YES : (int)BOX_ANSWER_OK;
        });
    }
    // Gives "" when nothing was shown, so a comparison with an id fails cleanly. An old id stays
    // until Clear, so a check that could match an earlier box needs a Clear before it.
    std::string Last() const { return shown.empty() ? "" : shown.back(); }
};

// The text must have exactly the form 2024-03-05 10:00:30; any other form parses to an invalid
// moment.
void SetPickers(QDateEdit *date, QTimeEdit *time, const std::string &text)
{
    QDateTime t = QDateTime::fromString(QString::fromStdString(text), "yyyy-MM-dd HH:mm:ss");
    date->setDate(t.date());
    time->setTime(t.time());
}

// The sections run in order and lean on each other: the export leaves X and Y in the download
// folder, which the file page then shows as Downloaded, and the deletion comes last because it
// takes a recording away. A new section has to leave the queue, the folder setting and the
// server's files as it found them.
TEST(RecordExportE2E, ExportsCutsImportsAndTheRecordFilePageFollowsTheQueue)
{
    Boxes boxes;

    // ---- the server's recordings ---------------------------------------------------------
    e2e::FreshServerPort();
    // Only the folder exists until Start; the files and the rows are put in place first, so the
    // server finds them when it comes up.
    DeskhubProcess server;
    // The place on disk of the folder that the rows below name as C:\ORV
    // Server\Gate1+1\QM_Record\2024-03-05. Both have to agree, or the server finds no file for a
    // row.
    const std::string recFolder = server.dir() / "data/C/ORV Server/Gate1+1/QM_Record/2024-03-05";
    ASSERT_EQ(0, testsupport::RunCommand({"mkdir", "-p", recFolder}));
    // One minute of colour bars, one key picture a second.
    const std::string clip = server.dir() / "clip.avi";
    std::string out;
    // At 5 pictures a second, -g 5 and -keyint_min 5 put the key pictures exactly 5 pictures
    // apart, -sc_threshold 0 keeps scene changes from adding more, and -bf 0 rules out B-pictures.
    // The tolerance of 1.2 s in the duration checks below depends on this spacing.
    ASSERT_EQ(0, testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "smptebars=size=320x240:rate=5", "-t", "60", "-c:v", "libx264", "-preset",
                                          "ultrafast", "-g", "5", "-keyint_min", "5", "-sc_threshold", "0", "-bf",
                                          "0", "-pix_fmt", "yuv420p", clip},
                                         &out, std::chrono::seconds(60)))
        << out;
    ASSERT_EQ(0, testsupport::ClearCamerasAndRecordings(Db()));
    // The camera is there to own the recordings: it is disabled, and its address is not meant to
    // deliver a stream. Its id 1 is the one the recording rows and the client's channel row refer
    // to.
    ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, "
                          "MUserName, MPassword, MEnable, MProtocol, MIndex) VALUES (1, 'Gate1', 0, "
                          "'rtsp://127.0.0.1:1/none', '', '127.0.0.1', '', '', 0, 1, -1)"));
    // All the files are copies of one clip, so they differ by name and row and not by content.
    for (const Recording &r : kFiles) {
        const std::string fileName = NameOf(r);
        ASSERT_EQ(0, testsupport::RunCommand({"cp", clip, recFolder + "/" + fileName}));
        const std::string start = std::string(kDay) + " " + r.start;
        // The stop time is the start plus 60 s, so W stops at 10:01:00, the moment X starts. The
        // path holds backslashes, which MariaDB reads as escapes inside a string, so it has to
        // pass through Quote.
        ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                              "MStartDate, MStopDate, MIPCID, MType) VALUES (1, " +
                              Quote(fileName) + ", " +
                              Quote("C:\\ORV Server\\Gate1+1\\QM_Record\\2024-03-05\\" + fileName) + ", 60, " +
                              Quote(start) + ", DATE_ADD(" + Quote(start) + ", INTERVAL 60 SECOND), 1, 4)"));
    }
    // The account starts with authority 0; the Delete File section changes it in the table to 2
    // and back.
    e2e::AddUser(kUser, kPassword, 0);
    ASSERT_TRUE(server.Start()) << server.Log();
    ASSERT_TRUE(server.WaitForFtp())
        << server.Log();
    // The client's setting names the server's FTP port.
    setenv("DESKVIEW_FTP_PORT", std::to_string(server.ftpPort()).c_str(), 1);

    // ---- the client ---------------------------------------------------------------------------
    testsupport::TempDir client("exportclient");
    // Keeps the client's settings inside the temporary folder, away from those of the user who
    // runs the test. It has to be set before the context is made.
    setenv("XDG_CONFIG_HOME", (client / "config").c_str(), 1);
    CClientContext context(client / "logs");
    // Set before the server's row is stored, since that row carries the account's password.
    context.DB().SetPasswordSeal(CPasswordSeal(client / "secret.key"));
    ASSERT_TRUE(Db().OpenConfig(context.DB(), "orvclient"));
    // Later checks count whole tables, such as one row in qmimport, so rows left by an earlier run
    // would break them.
    ASSERT_EQ(0, Db().Sql("DELETE FROM orvclient.qmnvr; DELETE FROM orvclient.qmnvrchannel; "
                          "DELETE FROM orvclient.qmgroup; DELETE FROM orvclient.qmimport; "
                          "DELETE FROM orvclient.qmrecordfile"));
    const std::string downloads = client / "downloads";
    mkdir(downloads.c_str(), 0755);
    // The setting is given with its closing slash, and the queue is expected to return it in the
    // same form; the expected batch folders are built on that.
    ASSERT_EQ(0, context.DB().DBSetParam("MFtpDLDir", (downloads + "/").c_str()));
    // Zeroed first, so the fields not set below are 0 or empty; snprintf cuts a text that is too
    // long for its field instead of writing past it.
    NvrRow row = {};
    snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
    snprintf(row.MNvrName, sizeof row.MNvrName, "hub");
    snprintf(row.MNvrUser, sizeof row.MNvrUser, "%s", kUser);
    snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "%s", kPassword);
    // The row names the command, SQL and RTSP ports of the server. The FTP port has no field set
    // here and reaches the client through the environment variable above.
    row.MNvrPort = server.port();
    row.MSqlPort = Db().port();
    row.MRtspPort = server.rtspPort();
    row.MStatus = 1;
    const int serverId = context.DB().DBAddNvrInfo(&row);
    ASSERT_GT(serverId, 0);
    // Ties camera 1 of the server to the client's channel list; the file page takes its first
    // camera from this channel.
    ASSERT_EQ(0, Db().Sql("INSERT INTO orvclient.qmnvrchannel (MNvrChannelID, MNvrIpcID, MNvrID, MStatus) VALUES (1, "
                          "1, " + std::to_string(serverId) + ", 1)"));
    ASSERT_EQ(0, Db().Sql("INSERT INTO orvclient.qmgroup (MNvrGroupName, MNvrIdList, MUserID) VALUES ('G', '" +
                          std::to_string(serverId) + "', 1)"));
    CMainFrame::Options options;
    options.db.serverPassword = Db().password();
    options.link.settings.udpPort = testsupport::FreePort();
    CMainFrame frame(context, options);
    frame.Start(true, true);
    FrameAccess access(frame);
    ASSERT_EQ(0, StartCameraManagers());
    // The program's Playback page, its queue and worker.
    auto playDlg = std::make_unique<CPlayDlg>(frame);
    CPlaybackPage *page = &playDlg->Core();
    playDlg->resize(1280, 720);
    playDlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(playDlg.get()));
    // A reference into the page, valid while playDlg lives. The dialogs that share this queue sit
    // in inner blocks and are gone before playDlg is reset.
    CRecordDownload &queue = page->Downloads();
    ASSERT_TRUE(queue.Running());
    ASSERT_EQ(queue.DownloadFolder(), downloads + "/");
    // The server's recording folder with a closing slash; a file name is appended where it is
    // used.
    const std::string serverFile = recFolder + "/";

    // ---- an export from 30 s into W to 30 s into Z ---------------------------------------------
    uint32_t exportStamp = 0;
    std::string exportFolder;
    {
        SCOPED_TRACE("the export over W X Y Z");
        RcdExportDlg dialog(serverId, 1, queue, &frame.LocalDB());
        EXPECT_EQ(dialog.FolderEdit()->text().toStdString(), downloads + "/");
        SetPickers(dialog.StartDate(), dialog.StartTime(), "2024-03-05 10:00:30");
        SetPickers(dialog.EndDate(), dialog.EndTime(), "2024-03-05 10:03:30");
        boxes.Clear();
        // Plans and queues in the same call: the plan and the disabled button are checked right
        // after it, before the event loop has run.
        dialog.OnBackup();
        ASSERT_TRUE(dialog.Core().Running()) << boxes.Last();
        std::vector<std::pair<std::string, int>> planned;
        for (const RecFileForDL &item : dialog.Core().Planned())
            planned.emplace_back(item.row.MFileName, item.cutKind);
        // The two cut files come first and the whole ones after them. W keeps its part from
        // 10:00:30 on, Z its part up to 10:03:30, and X and Y lie wholly inside the span. Fetching
        // follows this order, which the record lines of Info.db show further down.
        const std::vector<std::pair<std::string, int>> expected = {{NameOf(kFiles[0]), DL_CUT_FROM_START},
                                                                   {NameOf(kFiles[3]), DL_CUT_TO_END},
                                                                   {NameOf(kFiles[1]), DL_CUT_WHOLE},
                                                                   {NameOf(kFiles[2]), DL_CUT_WHOLE}};
        EXPECT_EQ(planned, expected);
        EXPECT_EQ(dialog.Core().Queued(), 4);
        EXPECT_EQ(dialog.Progress()->value(), 0);
        EXPECT_FALSE(dialog.BackupButton()->isEnabled());
        // Pumping the events lets the dialog's timer run while the queue's worker fetches and
        // cuts; the timer stops when the batch has ended.
        ASSERT_TRUE(PumpUntil([&] { return !dialog.TimerActive(); }, 60000));
        EXPECT_EQ(boxes.Last(), "680008") << "Success!";
        EXPECT_TRUE(dialog.BackupButton()->isEnabled());
        // The stamp is the key of the batch: it finds the batch in the queue, is part of the
        // folder's name and becomes the device id in Info.db.
        exportStamp = dialog.Core().Stamp();
        DownloadBatchState batch;
        ASSERT_TRUE(queue.Batch(exportStamp, &batch));
        EXPECT_EQ(batch.fetched, 4);
        EXPECT_EQ(batch.failed + batch.keptUncut + batch.lineNotWritten + batch.abandoned, 0);
        exportFolder = batch.folder;
        EXPECT_EQ(exportFolder, downloads + "/" + BatchFolderName("Gate1", exportStamp) + "/");

        // A cut is named by what it holds: W now starts at 10:00:30 and lasts 30 s. Z keeps its
        // start of 10:03:00, and only its length falls from 60 to 30.
        const std::string cutW = "Gate1+1_20240305-100030_4_30.avi";
        const std::string cutZ = "Gate1+1_20240305-100300_4_30.avi";
        // The exact set also shows that no uncut original of W or Z stays behind.
        EXPECT_EQ(FilesIn(exportFolder),
                  (std::set<std::string>{"Info.db", cutW, cutZ, NameOf(kFiles[1]), NameOf(kFiles[2])}));
        for (int i : {1, 2})
            EXPECT_TRUE(testsupport::ReadFile(exportFolder + NameOf(kFiles[i])) ==
                        testsupport::ReadFile(serverFile + NameOf(kFiles[i])))
                << NameOf(kFiles[i]) << " is the server's file";
        for (const std::string &cut : {cutW, cutZ}) {
            // Within one GOP (one second) of the 30 s asked for, and whole.
            EXPECT_NEAR(ProbedSeconds(exportFolder + cut), 30.0, 1.2) << cut;
            EXPECT_EQ(DecodeErrors(exportFolder + cut), "") << cut;
        }
        std::vector<std::string> lines = Lines(testsupport::ReadFile(exportFolder + "Info.db"));
        // One empty line, two deletes, one import row and four recording rows make 8; there is no
        // line feed after the last one.
        ASSERT_EQ(lines.size(), 8u) << testsupport::ReadFile(exportFolder + "Info.db");
        EXPECT_EQ(lines[0], "");
        // Info.db writes the unsigned stamp as a signed 32-bit number, so the same cast is needed
        // here: a stamp of 2147483648 or more would appear negative.
        const std::string id = std::to_string((int)exportStamp);
        // The two deletes stand before the inserts and name the same id, so running the file again
        // replaces the backup instead of doubling it. The double import below relies on this.
        EXPECT_EQ(lines[1], "delete from qmimport where MDevID = " + id);
        EXPECT_EQ(lines[2], "delete from qmrecordfile where MIPCID = " + id);
        EXPECT_EQ(lines[3], "insert into qmimport  (MStartTime,MEndTime,MDevName,MDevID,MUserID) values "
                            "('2024-03-05 10:00:30','2024-03-05 10:03:30','Gate1'," + id + ",0)");
        // A search backwards from position 0 can match at the very start only, so this tests how
        // the line begins.
        for (size_t i = 4; i < 8; i++)
            EXPECT_EQ(lines[i].rfind("insert into qmrecordfile (", 0), 0u) << lines[i];
        EXPECT_NE(lines[4].find(cutW), std::string::npos) << "the first file fetched is the cut W";
        EXPECT_NE(lines[4].find("'2024-03-05 10:00:30','2024-03-05 10:01:00'"), std::string::npos) << lines[4];
        EXPECT_NE(lines[5].find("'2024-03-05 10:03:00','2024-03-05 10:03:30'"), std::string::npos) << lines[5];

        // Imported twice: one backup with its four files.
        for (int round = 0; round < 2; round++)
            ASSERT_EQ(0, page->ImportBackup(exportFolder)) << round;
        // One row after two imports: the second one replaced the first.
        EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM orvclient.qmimport"), "1");
        EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM orvclient.qmrecordfile WHERE MIPCID = " + id), "4");
        int backups = 0;
        for (const auto &root : page->Tree().Roots())
            if (root->kind == PlayTreeNode::LocalRoot)
                backups += (int)root->children.size();
        EXPECT_EQ(backups, 1);

        // A pane of the page plays the cut W from the backup.
        page->SetActive(true);
        // The first entry below the first backup in the local part of the tree. Ticking it makes
        // the search below find the backup's files instead of the server's.
        PlayTreeNode *span = nullptr;
        for (const auto &root : page->Tree().Roots())
            if (root->kind == PlayTreeNode::LocalRoot && !root->children.empty() && !root->children[0]->children.empty())
                span = root->children[0]->children[0].get();
        ASSERT_TRUE(span);
        page->Tree().SetCheck(span, true);
        page->SearchRecordFiles(0, kDay, 0);
        PlayPane *pane = page->GetViewByPaneIndex(0);
        ASSERT_TRUE(pane && pane->m_nPlayMode == 1);
        // Emptied so that the call found below can come from this request alone.
        page->ClearCalls();
        // The cut W begins at 10:00:30, so 10:00:40 must open it 10 s in; opened at 40 s, it would
        // have been taken for the uncut file.
        page->RequestPlay(0, "10:00:40");
        EXPECT_TRUE(PumpUntil(
            [&] {
                return std::find(page->Calls().begin(), page->Calls().end(), "PlayLocalFile 0 " + cutW + " 10") !=
                       page->Calls().end();
            },
            5000))
            << "plays the cut W 10 s in: " << testing::PrintToString(page->Calls());
        playDlg->RepositionViews();
        CLivePlayViewDlg *paneWidget = playDlg->PaneWidget(pane);
        ASSERT_TRUE(paneWidget);
        if (!g_NoDisplay.empty()) {
            ADD_FAILURE() << "no display for the picture: " << g_NoDisplay;
        } else {
            // The display shows the bars: yellow, cyan and magenta from left to right
            // across the pane's picture.
            QWidget *tile = paneWidget->Tile();
            std::string seen;
            const bool found = PumpUntil(
                [&] {
                    // A fresh picture of the whole screen at each try, since the player may not
                    // have drawn yet.
                    testsupport::XwdDump root(g_Xvfb->Root());
                    if (!root.valid())
                        return false;
                    // Cleared for each scan, so the failure message shows the colours of the last
                    // one.
                    seen.clear();
                    // At three tenths of the height the scan line crosses the tall bars in the
                    // upper part of the SMPTE picture, above the smaller patches below them.
                    const int y = tile->height() * 3 / 10;
                    for (int x = 0; x < tile->width(); x++) {
                        QColor c = root.At(tile->mapToGlobal(QPoint(x, y)));
                        // The wide limits of 140 and 80 leave room for the changes of coding and
                        // scaling. White, green, red and blue match none of the three rules and
                        // give 0: white fails yellow by its blue, and green fails cyan for want of
                        // blue.
                        char k = c.red() > 140 && c.green() > 140 && c.blue() < 80   ? 'Y'
                                 : c.red() < 80 && c.green() > 140 && c.blue() > 140 ? 'C'
                                 : c.red() > 140 && c.green() < 80 && c.blue() > 140 ? 'M'
                                                                                     : 0;
                        // Neighbouring pixels of one colour count once, and the 0 pixels are
                        // passed over, so a line of yellow, cyan, green and magenta bars reads
                        // YCM.
                        if (k && (seen.empty() || seen.back() != k))
                            seen += k;
                    }
                    return seen == "YCM";
                },
                15000);
            EXPECT_TRUE(found) << "colours across the pane: " << seen;
        }
        page->StopPlayBackView(0);
        page->Tree().SetCheck(span, false);
    }

    {
        SCOPED_TRACE("a span inside one file gives that file cut to it");
        RcdExportDlg dialog(serverId, 1, queue, &frame.LocalDB());
        SetPickers(dialog.StartDate(), dialog.StartTime(), "2024-03-05 10:01:10");
        SetPickers(dialog.EndDate(), dialog.EndTime(), "2024-03-05 10:01:50");
        boxes.Clear();
        dialog.OnBackup();
        ASSERT_EQ(dialog.Core().Planned().size(), 1u);
        // Both ends lie inside X, which runs from 10:01:00 to 10:02:00, so one item carries both
        // cuts; 10:01:10 to 10:01:50 gives the 40 in the file name.
        EXPECT_EQ(dialog.Core().Planned()[0].cutKind, DL_CUT_SPAN);
        ASSERT_TRUE(PumpUntil([&] { return !dialog.TimerActive(); }, 30000));
        EXPECT_EQ(boxes.Last(), "680008");
        DownloadBatchState batch;
        ASSERT_TRUE(queue.Batch(dialog.Core().Stamp(), &batch));
        EXPECT_NE(dialog.Core().Stamp(), exportStamp);
        const std::string cut = "Gate1+1_20240305-100110_4_40.avi";
        EXPECT_EQ(FilesIn(batch.folder), (std::set<std::string>{"Info.db", cut}));
        EXPECT_NEAR(ProbedSeconds(batch.folder + cut), 40.0, 1.2);

        // The server's file is gone: its batch ends in "Fail!", nothing is left of it.
        const std::string y = serverFile + NameOf(kFiles[2]);
        // The row stays in the server's table, so the export still plans the file and fails only
        // when it fetches it.
        ASSERT_EQ(0, rename(y.c_str(), (y + ".away").c_str()));
        SetPickers(dialog.StartDate(), dialog.StartTime(), "2024-03-05 10:02:10");
        SetPickers(dialog.EndDate(), dialog.EndTime(), "2024-03-05 10:02:50");
        boxes.Clear();
        dialog.OnBackup();
        ASSERT_TRUE(dialog.Core().Running());
        ASSERT_TRUE(PumpUntil([&] { return !dialog.TimerActive(); }, 30000));
        EXPECT_EQ(boxes.Last(), "680009");
        ASSERT_TRUE(queue.Batch(dialog.Core().Stamp(), &batch));
        EXPECT_EQ(batch.failed, 1);
        // The batch folder and its Info.db are made even when no file arrives.
        EXPECT_EQ(FilesIn(batch.folder), (std::set<std::string>{"Info.db"}));
        // Put back so that the server's folder matches its table again for the sections that
        // follow.
        ASSERT_EQ(0, rename((y + ".away").c_str(), y.c_str()));

        // Equal moments on a file boundary find nothing; a start after the end is refused.
        SetPickers(dialog.StartDate(), dialog.StartTime(), "2024-03-05 10:02:00");
        // 10:02:00 is the stop of X and the start of Y; a span of no length overlaps neither, so
        // the plan is empty.
        SetPickers(dialog.EndDate(), dialog.EndTime(), "2024-03-05 10:02:00");
        dialog.OnBackup();
        EXPECT_EQ(boxes.Last(), "600040");
        // The end is still 10:02:00 from the step before, so the start now lies one second after
        // it.
        SetPickers(dialog.StartDate(), dialog.StartTime(), "2024-03-05 10:02:01");
        dialog.OnBackup();
        EXPECT_EQ(boxes.Last(), "600023");
        EXPECT_FALSE(dialog.Core().Running());
    }

    // ---- the record file page -------------------------------------------------------------------
    auto setSpan = [](CFileDownloadDlg &p, const std::string &from, const std::string &to) {
        SetPickers(p.StartDate(), p.StartTime(), from);
        SetPickers(p.EndDate(), p.EndTime(), to);
    };
    auto select = [](CFileDownloadDlg &p, std::vector<int> rows) {
        p.List()->clearSelection();
        for (int r : rows)
            p.List()->SetItemSelected(r, true);
    };
    // Finds a row by the file name in column 1 and gives -1 when it is not listed. Looking it up
    // anew avoids trusting a row number from before the list was refreshed.
    auto rowOf = [](CFileDownloadDlg &p, const std::string &fileName) {
        for (int r = 0; r < p.List()->GetItemCount(); r++)
            if (p.List()->GetItemText(r, 1).toStdString() == fileName)
                return r;
        return -1;
    };
    {
        SCOPED_TRACE("the page's search over the server's table");
        CFileDownloadDlg filePage(serverId, 0, queue, &frame.LocalDB());
        EXPECT_EQ(filePage.Core().CurrentCamera(), 1) << "the first channel's camera";
        ASSERT_EQ(filePage.Core().Cameras().size(), 1u);
        EXPECT_EQ(filePage.Core().Cameras()[0].name, "Gate1");
        // The span ends where Z stops, so V at 10:10:00 stays out and four rows are left.
        setSpan(filePage, "2024-03-05 10:00:00", "2024-03-05 10:04:00");
        filePage.OnSearch();
        ASSERT_EQ(filePage.List()->GetItemCount(), 4);
        // X and Y lie in the export's folder of this camera; the cut W and Z do not carry their names.
        EXPECT_EQ(filePage.List()->GetItemText(rowOf(filePage, NameOf(kFiles[1])), 5).toStdString(), "Downloaded");
        EXPECT_EQ(filePage.List()->GetItemText(rowOf(filePage, NameOf(kFiles[0])), 5).toStdString(), "No Download");
        EXPECT_EQ(filePage.List()->GetItemText(0, 2).toStdString(), "Schedule");
        EXPECT_EQ(filePage.List()->GetItemText(0, 4).toStdString(), "60");

        // This is the start of X, yet no row is found and no box appears; the export dialog
        // answers such a span with box 600040.
        setSpan(filePage, "2024-03-05 10:01:00", "2024-03-05 10:01:00");
        boxes.Clear();
        filePage.OnSearch();
        EXPECT_TRUE(boxes.shown.empty()) << "equal times are searched";
        EXPECT_EQ(filePage.List()->GetItemCount(), 0);
        setSpan(filePage, "2024-03-05 10:01:01", "2024-03-05 10:01:00");
        filePage.OnSearch();
        EXPECT_EQ(boxes.Last(), "600023");
    }
    {
        SCOPED_TRACE("three rows, one queued and one present: only the first is queued");
        // A queue whose worker does not run keeps what it is given.
        CRecordDownload idle(&frame.LocalDB(), [](int, std::string *host) {
            *host = "127.0.0.1";
            return true;
        });
        CFileDownloadDlg filePage(serverId, 0, idle, &frame.LocalDB());
        setSpan(filePage, "2024-03-05 10:00:00", "2024-03-05 10:04:00");
        filePage.OnSearch();
        const int w = rowOf(filePage, NameOf(kFiles[0])), y = rowOf(filePage, NameOf(kFiles[2])),
                  z = rowOf(filePage, NameOf(kFiles[3]));
        ASSERT_TRUE(w >= 0 && y >= 0 && z >= 0);
        select(filePage, {z});
        filePage.OnCommand(ID_RECFILE_DOWNLOAD);
        // Called by hand, because no events are pumped in this section and the page's own timer
        // does not fire.
        filePage.OnTimer();
        EXPECT_EQ(filePage.List()->GetItemText(rowOf(filePage, NameOf(kFiles[3])), 5).toStdString(), "Downloading")
            << "the page follows the queue's change counter";
        // Y already lies in the export's folder and Z is queued, so this Download adds W alone and
        // the queue grows from 1 to 2.
        select(filePage, {w, z, y});
        std::unique_ptr<QMenu> menu(filePage.MakeMenu());
        ASSERT_TRUE(menu);
        filePage.OnCommand(ID_RECFILE_DOWNLOAD);
        EXPECT_EQ(idle.QueueLength(), 2);
        EXPECT_TRUE(idle.IsFileQueued(filePage.Core().Rows()[w].file.MFileID));
        std::vector<DownloadBatchState> batches = idle.Batches();
        // One batch came from the Download of Z and one from that of W; a refused row makes no
        // batch.
        ASSERT_EQ(batches.size(), 2u) << "one batch per Download";
        for (const DownloadBatchState &b : batches) {
            EXPECT_EQ(b.camera, "Gate1");
            EXPECT_EQ(b.queued, 1);
            EXPECT_GT(b.stamp, 1000000000u) << "a real stamp, not the camera id";
        }
        EXPECT_NE(batches[0].stamp, batches[1].stamp);

        // The head of the queue (Z, queued first) stays; W leaves.
        filePage.OnTimer();
        // Both queued rows are selected, but the command takes out W alone: the head counts as
        // being fetched, even though no worker runs here.
        select(filePage, {rowOf(filePage, NameOf(kFiles[3])), rowOf(filePage, NameOf(kFiles[0]))});
        filePage.OnCommand(ID_RECFILE_MANAGE);
        EXPECT_EQ(idle.QueueLength(), 1);
        EXPECT_TRUE(idle.IsFileQueued(filePage.Core().Rows()[z].file.MFileID));
        filePage.OnTimer();
        EXPECT_EQ(filePage.List()->GetItemText(rowOf(filePage, NameOf(kFiles[0])), 5).toStdString(), "No Download");
        EXPECT_EQ(filePage.List()->GetItemText(rowOf(filePage, NameOf(kFiles[3])), 5).toStdString(), "Downloading");

        // No download folder: nothing is queued.
        ASSERT_EQ(0, frame.LocalDB().DBSetParam("MFtpDLDir", ""));
        boxes.Clear();
        select(filePage, {rowOf(filePage, NameOf(kFiles[0]))});
        filePage.OnCommand(ID_RECFILE_DOWNLOAD);
        EXPECT_EQ(boxes.Last(), "300005");
        EXPECT_EQ(idle.QueueLength(), 1);
        // Restored because the export and the real download below need a folder.
        ASSERT_EQ(0, frame.LocalDB().DBSetParam("MFtpDLDir", (downloads + "/").c_str()));

        // An export discards what the page queued; closing it while it runs empties the queue.
        RcdExportDlg dialog(serverId, 1, idle, &frame.LocalDB());
        SetPickers(dialog.StartDate(), dialog.StartTime(), "2024-03-05 10:01:10");
        SetPickers(dialog.EndDate(), dialog.EndTime(), "2024-03-05 10:01:50");
        dialog.OnBackup();
        ASSERT_TRUE(dialog.Core().Running());
        // Still 1, but a different item: Z was thrown out and the part of X for the export took
        // its place.
        EXPECT_EQ(idle.QueueLength(), 1);
        EXPECT_FALSE(idle.IsFileQueued(filePage.Core().Rows()[z].file.MFileID));
        dialog.OnTimer();
        EXPECT_EQ(dialog.Progress()->value(), 0);
        boxes.Clear();
        // Closing while the export runs asks 610013 first; the yes from Boxes then ends the export
        // and empties the queue.
        dialog.reject();
        EXPECT_EQ(boxes.Last(), "610013");
        EXPECT_FALSE(dialog.Core().Running());
        EXPECT_EQ(idle.QueueLength(), 0);
    }
    {
        SCOPED_TRACE("a download lands in a batch folder that imports and shows Downloaded");
        CFileDownloadDlg filePage(serverId, 0, queue, &frame.LocalDB());
        setSpan(filePage, "2024-03-05 10:00:00", "2024-03-05 10:04:00");
        filePage.OnSearch();
        select(filePage, {rowOf(filePage, NameOf(kFiles[0])), rowOf(filePage, NameOf(kFiles[3]))});
        // Taken before the command, so the new batch can be told by a stamp that is not in this
        // list. The queue still holds the ended batches of the export sections.
        const std::vector<DownloadBatchState> before = queue.Batches();
        filePage.OnCommand(ID_RECFILE_DOWNLOAD);
        std::vector<DownloadBatchState> after = queue.Batches();
        ASSERT_EQ(after.size(), before.size() + 1);
        const DownloadBatchState *made = nullptr;
        for (const DownloadBatchState &b : after)
            if (std::none_of(before.begin(), before.end(), [&](const DownloadBatchState &o) { return o.stamp == b.stamp; }))
                made = &b;
        ASSERT_TRUE(made);
        const uint32_t stamp = made->stamp;
        // The page's timer is run within the wait, so the list keeps up with the queue until the
        // batch has ended.
        ASSERT_TRUE(PumpUntil(
            [&] {
                filePage.OnTimer();
                DownloadBatchState b;
                return queue.Batch(stamp, &b) && b.ended;
            },
            30000));
        // Once more after the end, so the list shows the last change whatever the order in the
        // final try.
        filePage.OnTimer();
        EXPECT_EQ(filePage.List()->GetItemText(rowOf(filePage, NameOf(kFiles[0])), 5).toStdString(), "Downloaded");
        EXPECT_EQ(filePage.List()->GetItemText(rowOf(filePage, NameOf(kFiles[3])), 5).toStdString(), "Downloaded");
        DownloadBatchState b;
        ASSERT_TRUE(queue.Batch(stamp, &b));
        EXPECT_EQ(b.endText, "Success!");
        std::vector<std::string> lines = Lines(testsupport::ReadFile(b.folder + "Info.db"));
        // One empty line, two deletes, one import row and two recording rows, for W and Z.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_NE(lines[3].find("'2024-03-05 10:00:00','2024-03-05 10:04:00','Gate1'"), std::string::npos)
            << "the span runs from the files' first start to their last stop: " << lines[3];
        ImportStats stats;
        ASSERT_EQ(0, ImportBackupFolder(frame.LocalDB(), b.folder, &stats));
        EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM orvclient.qmrecordfile WHERE MIPCID = " +
                              std::to_string(stats.devId)),
                  "2");
        // Info.db itself names the device Gate1, as checked above; the import stores the name of
        // the batch folder instead, which tells apart several backups of one camera.
        EXPECT_EQ(Db().Scalar("SELECT MDevName FROM orvclient.qmimport WHERE MDevID = " + std::to_string(stats.devId)),
                  BatchFolderName("Gate1", stamp));
    }
    {
        SCOPED_TRACE("Delete File: refused for a client operator and a viewer account");
        CFileDownloadDlg filePage(serverId, 0, queue, &frame.LocalDB());
        // V alone lies between these times, so the list has one row and row 0 is V.
        setSpan(filePage, "2024-03-05 10:09:00", "2024-03-05 10:12:00");
        filePage.OnSearch();
        ASSERT_EQ(filePage.List()->GetItemCount(), 1);
        const std::string v = serverFile + NameOf(kFiles[4]);
        // The authority on the client, the authority on the server, and whether the request may go
        // out. The case that is sent has to stay last, because it takes away the row that the
        // refused cases select.
        struct Case {
            int cms, server;
            bool sent;
        } cases[] = {{CMS_AUTHORITY_RESTRICTED, 0, false}, {CMS_AUTHORITY_ADMIN, 2, false}, {CMS_AUTHORITY_ADMIN, 0, true}};
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "client " << c.cms << " server " << c.server);
            context.nCmsUserAuthority = c.cms;
            // Changed in the server's table while the client stays logged in, and the next command
            // is to follow the new value.
            ASSERT_EQ(0, Db().Sql("UPDATE orvserver.qmuser SET MAuthority = " + std::to_string(c.server) +
                                  " WHERE MUserName = " + Quote(kUser)));
            access.sent.clear();
            boxes.Clear();
            select(filePage, {0});
            filePage.OnCommand(ID_RECFILE_DELETE);
            EXPECT_EQ(!access.sent.empty(), c.sent);
            if (!c.sent) {
                EXPECT_EQ(boxes.Last(), "900143");
                EXPECT_EQ(filePage.List()->GetItemCount(), 1);
            }
        }
        // The row leaves the page's list right away, before the wait below has seen the server
        // delete anything.
        EXPECT_EQ(filePage.List()->GetItemCount(), 0);
        // The server deletes on its own time after the message, so this waits until both the file
        // and its row are gone.
        EXPECT_TRUE(testsupport::WaitFor(
            [&] {
                struct stat st;
                return stat(v.c_str(), &st) != 0 &&
                       Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MStartDate = '2024-03-05 "
                                   "10:10:00'") == "0";
            },
            std::chrono::seconds(15)))
            << server.Log();
    }

    // The dialog was built on the frame and owns the download queue, so it goes first; the frame
    // then closes, the camera managers stop, and the server ends last, when no client is left.
    playDlg.reset();
    frame.Close();
    StopCameraManagers();
    EXPECT_EQ(0, server.Stop());
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The display has to be up before the QApplication is made, because Qt connects to its display
    // in that constructor. The screen has the size the test gives the Playback dialog.
    g_Xvfb = new testsupport::XvfbDisplay;
    g_NoDisplay = testsupport::StartForQt(*g_Xvfb, {"1280x720x24"});
    int rc;
    {
        // The inner block destroys the QApplication before the display is deleted; the other way
        // round, Qt would lose its display while still connected.
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    delete g_Xvfb;
    return rc;
}
