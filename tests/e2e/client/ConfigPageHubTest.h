// The Configuration page over a frame logged in to the suite's deskhub: the
// frame started over one group of servers, each on line, then the page, the
// server states reaching it as the view passes them on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QTreeWidget>

#include "CConfigPage.h"
#include "CMainFrame.h"
#include "SuiteHubTest.h"
#include "UiTestSupport.h"

class ConfigPageHubTest : public SuiteHubTest {
protected:
    void TearDown() override
    {
        page_.reset();
        FrameTest::TearDown();
    }
    void Open(const std::vector<int> &servers)
    {
        std::string list;
        for (int id : servers)
            list += (list.empty() ? "" : ";") + std::to_string(id);
        group_ = Group("Site", list);
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        for (int id : servers)
            ASSERT_TRUE(uitest::PumpUntil([&] { return Status(id) == "1"; }, 20000)) << "server " << id;
        page_ = std::make_unique<clientui::CConfigPage>(frame, frame.Devices());
        QObject::connect(&frame.ServerEvents(), &clientcore::CServerEvents::serverState, page_.get(),
                         [this](int id, int state) { page_->UpdateTreeCtrl(6 + state, id); });
        page_->resize(900, 600);
        page_->move(0, 0);
        page_->show();
    }
    std::string Status(int id)
    {
        return Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(id));
    }
    void Select(int id) { page_->Tree()->setCurrentItem(page_->ServerItem(id)); }

    int group_ = 0;
    std::unique_ptr<clientui::CConfigPage> page_;
};
