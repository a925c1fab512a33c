// The Playback tree without its window: building, ticks and the device
// events, against an in-memory source.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CPlaybackTree.h"
#include "PlaybackFakeSource.h"

using namespace clientcore;

namespace {

class Stops : public PlayTreeHost {
public:
    void StopPlayOfIpc(int ipcId, int serverId) override { stopped.push_back({serverId, ipcId}); }
    std::vector<std::pair<int, int>> stopped;
};

class PlaybackTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        src.AddServer(1, "S1");
        src.AddServer(2, "S2");
        src.AddServer(3, "S3", 0);            // switched off
        src.AddServer(4, "S4", -1);           // off line
        src.AddCamera(1, 1, "a+b");
        src.AddCamera(1, 2, "x-y_z", 0);      // channel switched off
        src.AddCamera(1, 3, "hidden", 1, 0);  // not recorded by the server
        src.AddCamera(2, 1, "cam 1");
        src.AddCamera(3, 1, "off");
        src.AddGroup(1, "G1", {1, 3, 4});
        src.AddGroup(2, "G2", {1, 2});        // S1 is in two groups
        src.AddImport(7, 9001, "Backup", "/b");
        tree.Build("Local File");
    }
    std::vector<PlayTreeNode *> Servers(int id) { return tree.Find(PlayTreeNode::Server, id); }
    PlayTreeNode *Camera(int server, int ipc, int item = 0)
    {
        return tree.Find(PlayTreeNode::Camera, server * 100 + ipc)[item];
    }
    std::vector<int> Icons(const PlayTreeNode *server)
    {
        std::vector<int> icons = {server->icon};
        for (auto &c : server->children)
            icons.push_back(c->icon);
        return icons;
    }

    PlaybackFakeSource src;
    Stops stops;
    CPlaybackTree tree{src, &stops};
};

} // namespace

TEST_F(PlaybackTreeTest, Build)
{
    const auto &roots = tree.Roots();
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0]->text, "Local File");
    EXPECT_EQ(roots[0]->icon, PLAY_ICON_LOCAL);
    EXPECT_EQ(roots[0]->children[0]->text, "Backup");
    EXPECT_EQ(roots[0]->children[0]->children[0]->text, "2024-03-05 07:00:00 ~ 2024-03-05 09:00:00");
    EXPECT_EQ(roots[0]->children[0]->children[0]->data, 9001);
    EXPECT_EQ(roots[1]->icon, PLAY_ICON_GROUP);
    // S1 in both groups, with its two shown cameras (the third is not recorded).
    ASSERT_EQ(Servers(1).size(), 2u);
    for (PlayTreeNode *s : Servers(1)) {
        EXPECT_EQ(Icons(s), (std::vector<int>{PLAY_ICON_SERVER, PLAY_ICON_CAMERA, PLAY_ICON_CAMERA_OFF}));
        EXPECT_EQ(s->children[0]->text, "a+b");
    }
    EXPECT_EQ(Icons(Servers(3)[0]), (std::vector<int>{PLAY_ICON_SERVER_OFF}));
    EXPECT_EQ(Icons(Servers(4)[0]), (std::vector<int>{PLAY_ICON_SERVER_OFFLINE}));
}

TEST_F(PlaybackTreeTest, TicksFollowTheClickedItem)
{
    PlayTreeNode *s1 = Servers(1)[0];
    PlayTreeNode *g1 = s1->parent;
    // Ticking a server ticks its cameras and its group.
    tree.ToggleCheck(s1);
    EXPECT_TRUE(g1->checked);
    EXPECT_TRUE(s1->children[0]->checked && s1->children[1]->checked);
    EXPECT_EQ(tree.GetCheckedCount(), 2);
    // Unticking the cameras one by one: the last one unticks server and group.
    tree.ToggleCheck(s1->children[0].get());
    EXPECT_TRUE(s1->checked);
    tree.ToggleCheck(s1->children[1].get());
    EXPECT_FALSE(s1->checked);
    EXPECT_FALSE(g1->checked);
    // A camera ticks its server and group; the other group's item stays as it was.
    tree.ToggleCheck(Camera(1, 1, 1));
    EXPECT_TRUE(Camera(1, 1, 1)->parent->checked);
    EXPECT_TRUE(Camera(1, 1, 1)->parent->parent->checked);
    EXPECT_FALSE(Camera(1, 1, 0)->checked);
    // A group keeps its tick while another of its servers is ticked.
    PlayTreeNode *s2 = Servers(2)[0];
    tree.ToggleCheck(s2);
    tree.ToggleCheck(Camera(1, 1, 1));
    EXPECT_TRUE(s2->parent->checked);
    // Ticking the local root ticks the backup and its span.
    tree.ToggleCheck(tree.Roots()[0].get());
    EXPECT_EQ(tree.GetCheckedCount(), 2);
    std::vector<CameraPair> pairs = tree.GetCheckedCameras();
    EXPECT_EQ(pairs, (std::vector<CameraPair>{{2, 1}, {-1, 9001}}));
}

TEST_F(PlaybackTreeTest, OfflineAndBack)
{
    tree.UpdateTreeCtrl(DEV_NOTIFY_SERVER_OFFLINE, 1);
    EXPECT_EQ(tree.OfflineServers(), std::vector<int>{1});
    // Every item of the server, in both groups; the channel that is off keeps its icon.
    for (PlayTreeNode *s : Servers(1))
        EXPECT_EQ(Icons(s),
                  (std::vector<int>{PLAY_ICON_SERVER_OFFLINE, PLAY_ICON_CAMERA_LOST, PLAY_ICON_CAMERA_OFF}));
    EXPECT_EQ(stops.stopped, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}}));
    PlayTreeNode *kept = Camera(1, 1, 1);
    tree.UpdateTreeCtrl(DEV_NOTIFY_SERVER_ONLINE, 1);
    EXPECT_TRUE(tree.OfflineServers().empty());
    for (PlayTreeNode *s : Servers(1)) {
        EXPECT_EQ(s->icon, PLAY_ICON_SERVER);
        EXPECT_EQ(s->children.size(), 2u);
    }
    EXPECT_EQ(Camera(1, 1, 1), kept);   // the same items
}

TEST_F(PlaybackTreeTest, SwitchedOffAndOn)
{
    tree.ToggleCheck(Camera(1, 1, 0));
    tree.UpdateTreeCtrl(DEV_NOTIFY_SERVER_OFFLINE, 1);
    tree.UpdateTreeCtrl(DEV_NOTIFY_SERVER_DISABLED, 1);
    EXPECT_TRUE(tree.OfflineServers().empty());
    for (PlayTreeNode *s : Servers(1)) {
        EXPECT_EQ(Icons(s), (std::vector<int>{PLAY_ICON_SERVER_OFF}));
        EXPECT_FALSE(s->expanded);
    }
    EXPECT_EQ(tree.GetCheckedCount(), 0);
    src.servers[1].name = "S1 again";
    tree.UpdateTreeCtrl(DEV_NOTIFY_SERVER_ONLINE, 1);
    for (PlayTreeNode *s : Servers(1)) {
        EXPECT_EQ(Icons(s), (std::vector<int>{PLAY_ICON_SERVER, PLAY_ICON_CAMERA, PLAY_ICON_CAMERA_OFF}));
        EXPECT_EQ(s->text, "S1 again");
    }
    // On line without being off line first: its cameras are not doubled.
    tree.UpdateTreeCtrl(DEV_NOTIFY_SERVER_ONLINE, 1);
    EXPECT_EQ(Servers(1)[0]->children.size(), 2u);
    // A server that comes on with no database object gets no cameras.
    src.databases.erase(3);
    tree.UpdateTreeCtrl(DEV_NOTIFY_SERVER_ONLINE, 3);
    EXPECT_EQ(Icons(Servers(3)[0]), (std::vector<int>{PLAY_ICON_SERVER}));
}

TEST_F(PlaybackTreeTest, ChannelEvents)
{
    // 1: the server's channels read again; 2: one channel.
    src.ChannelRow(101)->MStatus = 0;
    src.ChannelRow(102)->MStatus = 1;
    tree.UpdateTreeCtrl(DEV_NOTIFY_CHANNEL_ENABLED, 101);
    for (PlayTreeNode *s : Servers(1))
        EXPECT_EQ(Icons(s), (std::vector<int>{PLAY_ICON_SERVER, PLAY_ICON_CAMERA_OFF, PLAY_ICON_CAMERA_OFF}));
    tree.UpdateTreeCtrl(DEV_NOTIFY_SERVER_CAMERAS_ENABLED, 1);
    for (PlayTreeNode *s : Servers(1))
        EXPECT_EQ(Icons(s), (std::vector<int>{PLAY_ICON_SERVER, PLAY_ICON_CAMERA_OFF, PLAY_ICON_CAMERA}));
    // 4: relabelled from the server's camera in both groups; a new stream
    // type is cached and written back to the channel.
    snprintf(src.cameras[{1, 2}].MIPCName, 256, "renamed");
    src.cameras[{1, 2}].MStreamType = 1;
    tree.UpdateTreeCtrl(DEV_NOTIFY_CHANNEL_CHANGED, 102);
    EXPECT_EQ(Camera(1, 2, 0)->text, "renamed");
    EXPECT_EQ(Camera(1, 2, 1)->text, "renamed");
    EXPECT_EQ(Camera(1, 2, 1)->row.MStreamMode, 1);
    EXPECT_EQ(src.ChannelRow(102)->MStreamMode, 1);
    // 8: every item of the server relabelled; codes out of range change nothing.
    src.servers[1].name = "new name";
    tree.UpdateTreeCtrl(DEV_NOTIFY_SERVER_RENAMED, -1);
    EXPECT_EQ(Servers(1)[0]->text, "new name");
    EXPECT_EQ(Servers(1)[1]->text, "new name");
    tree.UpdateTreeCtrl(9, 1);
    tree.UpdateTreeCtrl(0, 1);
    EXPECT_EQ(Servers(1)[0]->text, "new name");
}

TEST_F(PlaybackTreeTest, CameraIconsAndRemoval)
{
    EXPECT_TRUE(tree.SetCameraAlarmState(101, 1));
    EXPECT_EQ(Camera(1, 1, 0)->icon, PLAY_ICON_CAMERA_ALARM);
    EXPECT_EQ(Camera(1, 1, 1)->icon, PLAY_ICON_CAMERA_ALARM);
    // An alarmed or switched-off item keeps its icon under a connection report.
    tree.SetCameraStatusIcon(101, PLAY_ICON_CAMERA_LOST);
    tree.SetCameraStatusIcon(102, PLAY_ICON_CAMERA_LOST);
    EXPECT_EQ(Camera(1, 1, 0)->icon, PLAY_ICON_CAMERA_ALARM);
    EXPECT_EQ(Camera(1, 2, 0)->icon, PLAY_ICON_CAMERA_OFF);
    EXPECT_TRUE(tree.SetCameraAlarmState(101, 0));
    tree.SetCameraStatusIcon(101, PLAY_ICON_CAMERA_LOST);
    EXPECT_EQ(Camera(1, 1, 1)->icon, PLAY_ICON_CAMERA_LOST);
    EXPECT_FALSE(tree.SetCameraAlarmState(102, 1));   // the channel is off
    EXPECT_FALSE(tree.SetCameraAlarmState(999, 1));
    // Removal takes the camera from both groups and brings the ticks up to date.
    tree.ToggleCheck(Camera(1, 1, 0));
    tree.DeleteCameraFromTree(101);
    EXPECT_TRUE(tree.Find(PlayTreeNode::Camera, 101).empty());
    EXPECT_FALSE(Servers(1)[0]->checked);
    EXPECT_FALSE(Servers(1)[0]->parent->checked);
}
