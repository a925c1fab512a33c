// The Playback page over the main frame when its cameras go: a camera dropped
// by the server's reload stops the pane that held it and no other, the server
// deleted from its group stops the rest (the page hears the frame's removal
// events itself).
#include "CPlayDlg.h"
#include "FrameTest.h"
#include "UiTestSupport.h"

using namespace clientcore;

namespace {

class PlaybackPageRemovals : public FrameTest {
protected:
    // The camera each pane holds, 0 for none.
    std::vector<int> Panes(CPlaybackPage &page, int count)
    {
        std::vector<int> ipcs;
        for (int i = 0; i < count; i++) {
            PlayPane *p = page.GetViewByPaneIndex(i);
            ipcs.push_back(p ? p->m_nIpcID : -1);
        }
        return ipcs;
    }
};

TEST_F(PlaybackPageRemovals, ThePanesOfRemovedCamerasAreStopped)
{
    Camera(1);
    Camera(2);
    const int port = testsupport::FreePort();
    const int id = Server("hub", port);
    const int ch1 = Channel(id, 1, 1), ch2 = Channel(id, 2, 1);
    const int group = Group("G", std::to_string(id));
    CMainFrame &frame = MakeFrame();
    frame.Start(false);
    ASSERT_EQ(1, frame.InitDBInfo(id));
    auto page = std::make_unique<clientui::CPlayDlg>(frame);
    CPlaybackPage &core = page->Core();
    for (int ch : {ch1, ch2}) {
        std::vector<PlayTreeNode *> cams = core.Tree().Find(PlayTreeNode::Camera, ch);
        ASSERT_EQ(1u, cams.size());
        core.Tree().SetCheck(cams[0], true);
    }
    core.SearchRecordFiles(0, "2024-03-05", 0);
    ASSERT_EQ(Panes(core, 2), (std::vector<int>{1, 2}));

    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MEnable = 0 WHERE MIPCID = 2"));
    frame.Devices().OnReloadDevInfo(id);
    uitest::Pump(20);
    EXPECT_EQ(Panes(core, 2), (std::vector<int>{1, 0})) << "camera 2 dropped by the reload";

    frame.Devices().OnDeleteDevice(id, group);
    uitest::Pump(20);
    EXPECT_EQ(Panes(core, 2), (std::vector<int>{0, 0})) << "the server deleted";
    EXPECT_TRUE(core.Tree().Find(PlayTreeNode::Camera, ch1).empty());
    page.reset();
}

} // namespace
