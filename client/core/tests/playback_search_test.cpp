// The day search of the Playback page against an in-memory source: the
// layout it chooses, which pane gets which camera, the rows it fills and
// what a failed read shows; the panes' records across layouts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CPlaybackPage.h"
#include "PlaybackFakeSource.h"

using namespace clientcore;

namespace {

const char kDay[] = "2024-03-05";

class PlaybackSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        src.AddServer(1, "S1");
        src.AddServer(2, "S2");
        for (int i = 1; i <= 20; i++)
            src.AddCamera(1, i, "cam" + std::to_string(i));
        src.AddCamera(2, 1, "other");
        src.AddGroup(1, "G1", {1});
        src.AddGroup(2, "G2", {1, 2});
        src.AddImport(7, 9001, "Backup", "/backups/b1");
        src.AddRecord(1, 1, "2024-03-05 07:15:00", "cam1+1_20240305-071500_2_1800.avi", 2);
        src.AddRecord(1, 1, "2024-03-05 09:00:00", "cam1+1_20240305-090000_4_600.avi", 4);
        src.AddRecord(1, 1, "2024-03-06 09:00:00", "cam1+1_20240306-090000_4_600.avi", 4);
        src.AddRecord(2, 1, "2024-03-05 10:00:00", "other+1_20240305-100000_4_60.avi", 4);
        src.AddRecord(0, 9001, "2024-03-05 08:00:00", "cam1+1_20240305-080000_1_300.avi", 1);
        page.Tree().Build("Local File");
        page.PositionControls(0);
        connect();
    }
    void connect()
    {
        QObject::connect(&page, &CPlaybackPage::message, [this](QString id) { messages.push_back(id.toStdString()); });
    }
    PlayTreeNode *Camera(int server, int ipc, int item = 0)
    {
        return src.ChannelRow(server * 100 + ipc) ? page.Tree().Find(PlayTreeNode::Camera, server * 100 + ipc)[item]
                                                  : nullptr;
    }
    // Cameras of the panes in index order: "s:ipc" or "L:dev", "-" for an idle pane.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> out;
        for (int i = 0; i < page.PaneCount(); i++) {
            PlayPane *p = page.GetViewByPaneIndex(i);
            if (!p || p->m_nIpcID == 0)
                out.push_back("-");
            else
                out.push_back((p->m_nPlayMode == 1 ? "L" : std::to_string(p->m_nNvrID)) + ":" +
                              std::to_string(p->m_nIpcID));
        }
        return out;
    }
    int WithCamera()
    {
        int n = 0;
        for (PlayPane *p : page.ViewList())
            n += p->m_nIpcID > 0;
        return n;
    }

    PlaybackFakeSource src;
    CPlaybackPage page{src, nullptr};
    std::vector<std::string> messages;
};

} // namespace

TEST_F(PlaybackSearchTest, LayoutByTickedCount)
{
    struct Case {
        int ticked, panes, shown;
    } cases[] = {{0, 4, 0}, {1, 4, 1}, {2, 2, 2}, {3, 4, 3}, {5, 6, 5}, {7, 9, 7},
                 {10, 13, 10}, {14, 16, 14}, {17, 16, 16}};
    for (const Case &c : cases) {
        page.Tree().Build("Local File");
        page.SetPaneCount(4);
        page.PositionControls(0);
        for (int i = 1; i <= c.ticked; i++)
            page.Tree().SetCheck(Camera(1, i), true);
        page.SearchRecordFiles(0, kDay, 0);
        EXPECT_EQ(page.PaneCount(), c.panes) << c.ticked;
        EXPECT_EQ(WithCamera(), c.shown) << c.ticked;
        std::vector<int> ids;
        for (PlayPane *p : page.ViewList())
            if (p->m_nIpcID > 0)
                ids.push_back(p->m_nPlayID);
        std::sort(ids.begin(), ids.end());
        EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end()) << c.ticked;
        if (c.ticked > 0) {
            EXPECT_EQ(Shown()[0], "1:1");
            EXPECT_EQ(page.GetViewByPaneIndex(0)->title, "cam1");
        }
    }
    EXPECT_TRUE(messages.empty());
    // With the layout choice off and nothing ticked: the message.
    page.Tree().Build("Local File");
    page.SearchRecordFiles(0, kDay, 1);
    EXPECT_EQ(messages, std::vector<std::string>{"500005"});
}

TEST_F(PlaybackSearchTest, SynchronisedModeShowsFourAndEachCameraOnce)
{
    page.SetSyncMode(true);
    page.SetPaneCount(4);
    page.PositionControls(0);
    for (int i = 1; i <= 5; i++)
        page.Tree().SetCheck(Camera(1, i), true);
    page.SearchRecordFiles(0, kDay, 0);
    EXPECT_EQ(page.PaneCount(), 4);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"1:1", "1:2", "1:3", "1:4"}));
    // One camera ticked through two groups is shown once.
    page.Tree().Build("Local File");
    page.Tree().SetCheck(Camera(1, 1, 0), true);
    page.Tree().SetCheck(Camera(1, 1, 1), true);
    page.Tree().SetCheck(Camera(1, 2, 1), true);
    page.SearchRecordFiles(0, kDay, 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"1:1", "1:2", "-", "-"}));
    // Nothing ticked in synchronised mode: the message.
    page.Tree().Build("Local File");
    page.SearchRecordFiles(0, kDay, 0);
    EXPECT_EQ(messages, std::vector<std::string>{"500005"});
}

TEST_F(PlaybackSearchTest, BackupTakesTheFirstPane)
{
    page.Tree().SetCheck(Camera(1, 1), true);
    page.Tree().SetCheck(Camera(1, 2), true);
    page.Tree().SetCheck(Camera(2, 1), true);
    page.Tree().SetCheck(page.Tree().Roots()[0].get(), true);
    page.SearchRecordFiles(0, kDay, 0);
    EXPECT_EQ(page.PaneCount(), 4);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"L:9001", "1:1", "1:2", "2:1"}));
    EXPECT_EQ(page.GetViewByPaneIndex(0)->title, "Backup (Local)");
    // The backup's row from the client's own table, its path in the backup folder.
    const TimeBarRow &row = page.Row(0);
    ASSERT_EQ(row.segments.size(), 1u);
    EXPECT_EQ(row.segments[0].path, "/backups/b1\\cam1+1_20240305-080000_1_300.avi");
    EXPECT_EQ(row.segments[0].recordType, 1);
    // The second server's camera reads its own rows.
    ASSERT_EQ(page.Row(3).segments.size(), 1u);
    EXPECT_EQ(page.Row(3).segments[0].start, "100000");
}

TEST_F(PlaybackSearchTest, RowsHoldTheDaysRowsOfTheType)
{
    page.Tree().SetCheck(Camera(1, 1), true);
    struct Case {
        int fileType;
        std::vector<std::string> starts;
    } cases[] = {{0, {"071500", "090000"}}, {1, {"071500"}}, {2, {"090000"}}};
    for (const Case &c : cases) {
        page.SearchRecordFiles(c.fileType, kDay, 0);
        const TimeBarRow &row = page.Row(0);
        EXPECT_TRUE(row.hasList);
        EXPECT_FALSE(row.failed);
        std::vector<std::string> starts;
        for (const RecordFileInfo &s : row.segments)
            starts.push_back(s.start);
        EXPECT_EQ(starts, c.starts) << c.fileType;
    }
    EXPECT_EQ(page.Row(0).segments[0].duration, 600);
    EXPECT_EQ(page.Row(0).segments[0].path, "E:\\ORV Server\\cam1+1_20240305-090000_4_600.avi");
    // A day without rows: an empty row that is not a failure.
    page.SearchRecordFiles(0, "2024-03-07", 0);
    EXPECT_TRUE(page.Row(0).hasList);
    EXPECT_TRUE(page.Row(0).segments.empty());
    EXPECT_FALSE(page.Row(0).failed);
    // A failed read says so; the pane keeps its camera.
    src.failing.insert(1);
    page.SearchRecordFiles(0, kDay, 0);
    EXPECT_TRUE(page.Row(0).failed);
    EXPECT_EQ(Shown()[0], "1:1");
}

TEST_F(PlaybackSearchTest, PanesAcrossLayouts)
{
    for (int i = 1; i <= 9; i++)
        page.Tree().SetCheck(Camera(1, i), true);
    page.SearchRecordFiles(0, kDay, 0);
    ASSERT_EQ(page.PaneCount(), 9);
    ASSERT_EQ(page.Row(0).segments.size(), 2u);
    // Down to 4 panes: the first four keep their slots; the rest are kept
    // with their cameras outside the layout, and their playback ids stay taken.
    page.SetPaneCount(4);
    page.PositionControls(0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"1:1", "1:2", "1:3", "1:4"}));
    EXPECT_EQ(page.PlayViewList().size(), 9u);
    EXPECT_EQ(page.Row(0).segments.size(), 2u);   // the row stayed with its pane
    EXPECT_EQ(GetFreePlayIndex(page.ViewList(), page.PlayViewList(), 9), -1);
    // Stopping one camera's panes frees its id.
    page.StopPlayOfIpc(2, 1);
    EXPECT_EQ(Shown()[1], "-");
    EXPECT_FALSE(page.Row(1).hasList);
    EXPECT_EQ(page.PlayViewList().size(), 8u);
    // Another server's camera of the same id is not stopped with it.
    page.StopPlayOfIpc(3, 2);
    EXPECT_EQ(Shown()[2], "1:3");
}

TEST_F(PlaybackSearchTest, ActivationResumesAndStops)
{
    page.Tree().SetCheck(Camera(1, 1), true);
    page.Tree().SetCheck(page.Tree().Roots()[0].get(), true);
    page.SearchRecordFiles(0, kDay, 0);
    page.ClearCalls();
    page.SetActive(true);
    page.SetActive(false);
    page.SetActive(true);
    EXPECT_EQ(page.Calls(), (std::vector<std::string>{"ResumeFile 0", "StartPlay 1", "PauseFile 0", "StopVideo 1",
                                                      "ResumeFile 0", "StartPlay 1"}));
}
