// The Playback page made as the program makes it, over the main frame: its
// tree follows the frame's server and camera events, in both groups of a
// server that is in two.
#include "CPlayDlg.h"
#include "FrameTest.h"
#include "UiTestSupport.h"

using namespace clientcore;

namespace {

class PlaybackPageFrame : public FrameTest {
protected:
    std::vector<int> Icons(int serverId)
    {
        std::vector<int> icons;
        for (PlayTreeNode *s : page_->Core().Tree().Find(PlayTreeNode::Server, serverId)) {
            icons.push_back(s->icon);
            for (auto &c : s->children)
                icons.push_back(c->icon);
        }
        return icons;
    }
    std::vector<std::string> Names(int channelId)
    {
        std::vector<std::string> names;
        for (PlayTreeNode *c : page_->Core().Tree().Find(PlayTreeNode::Camera, channelId))
            names.push_back(c->text);
        return names;
    }
    std::unique_ptr<clientui::CPlayDlg> page_;
};

} // namespace

TEST_F(PlaybackPageFrame, TheTreeFollowsTheFramesEvents)
{
    Camera(1);
    Camera(2);
    const int port = testsupport::FreePort();
    const int id = Server("hub", port);
    const int ch1 = Channel(id, 1, 1);
    const int ch2 = Channel(id, 2, 1);
    Group("G1", std::to_string(id));
    Group("G2", std::to_string(id));
    CMainFrame &frame = MakeFrame();
    frame.Start(false);
    ASSERT_EQ(1, frame.InitDBInfo(id));
    // State messages come only for servers of the link.
    ASSERT_EQ(1, frame.Link().AddServer(id, "127.0.0.1", port));
    page_ = std::make_unique<clientui::CPlayDlg>(frame);
    EXPECT_EQ(Icons(id), (std::vector<int>{0, 1, 1, 0, 1, 1}));
    EXPECT_EQ(Names(ch1), (std::vector<std::string>{"cam1", "cam1"}));
    page_->Core().Tree().SetCheck(page_->Core().Tree().Find(PlayTreeNode::Camera, ch1)[0], true);
    page_->Core().SearchRecordFiles(0, "2024-03-05", 0);
    ASSERT_EQ(page_->Core().GetViewByPaneIndex(0)->m_nIpcID, 1);

    // Declared dead: both items off line, their cameras lost, the pane stopped.
    frame.Devices().OnNvrReconnect(id, "127.0.0.1", port);
    uitest::Pump(20);
    EXPECT_EQ(Icons(id), (std::vector<int>{5, 2, 2, 5, 2, 2}));
    EXPECT_EQ(page_->Core().GetViewByPaneIndex(0)->m_nIpcID, 0);
    // Back: the items are kept.
    PlayTreeNode *kept = page_->Core().Tree().Find(PlayTreeNode::Camera, ch2)[1];
    frame.Devices().OnNvrConnectNormal(id, "127.0.0.1", port);
    uitest::Pump(20);
    ASSERT_EQ(Icons(id).size(), 6u);
    EXPECT_EQ(Icons(id)[0], 0);
    EXPECT_EQ(Icons(id)[3], 0);
    EXPECT_EQ(page_->Core().Tree().Find(PlayTreeNode::Camera, ch2)[1], kept);

    // Renamed on the server: relabelled in both groups.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MIPCName = 'gate' WHERE MIPCID = 2"));
    frame.Devices().OnChannelUpdate(ch2);
    uitest::Pump(20);
    EXPECT_EQ(Names(ch2), (std::vector<std::string>{"gate", "gate"}));
    // Disabled on the server: the reload drops it from both groups.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MEnable = 0 WHERE MIPCID = 1"));
    frame.Devices().OnReloadDevInfo(id);
    uitest::Pump(20);
    EXPECT_TRUE(Names(ch1).empty());
    EXPECT_EQ(Names(ch2).size(), 2u);
    page_.reset();
}
