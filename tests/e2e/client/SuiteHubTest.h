// A frame on the test binary's private MariaDB beside one deskhub on that
// same database, started once for the suite: its cases share the server.
#pragma once

#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "DeskhubProcess.h"
#include "FrameTest.h"

class SuiteHubTest : public FrameTest {
protected:
    static void SetUpTestSuite()
    {
        hub_ = new e2e::DeskhubProcess;
        e2e::FreshServerPort(testsupport::TestDatabase::Shared());
        started_ = hub_->Start();
    }
    static void TearDownTestSuite()
    {
        delete hub_;
        hub_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(started_) << hub_->Log();
        FrameTest::SetUp();
    }

    // Deskhub's debug output (started with ORV_DEBUG set): how far it goes
    // now, and the client commands among codes it took from byte `from` on,
    // in the order it took them.
    static size_t HubOutputEnd() { return testsupport::ReadFile(hub_->dir() / "stderr.log").size(); }
    static std::vector<int> HubCommands(size_t from, const std::set<int> &codes)
    {
        const std::string text = testsupport::ReadFile(hub_->dir() / "stderr.log");
        const std::string mark = "ProcessSocketMsg=start===cmd:";
        std::vector<int> out;
        for (size_t at = text.find(mark, from); at != std::string::npos; at = text.find(mark, at + 1)) {
            const int code = atoi(text.c_str() + at + mark.size());
            if (codes.count(code))
                out.push_back(code);
        }
        return out;
    }

    // Camera 1 of the hub's database, 'cam1' at the RTSP URL, enabled (the
    // hub loads it at start; each case's frame empties qmipc).
    static int AddRtspCamera(const testsupport::TestDatabase &db, const std::string &url)
    {
        return db.Sql("REPLACE INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MIPCIP, MEnable, MProtocol, "
                      "MIndex) VALUES (1, 'cam1', 0, " + testsupport::Quote(url) + ", '127.0.0.1', 1, 1, -1)");
    }

    static e2e::DeskhubProcess *hub_;
    static bool started_;
};

inline e2e::DeskhubProcess *SuiteHubTest::hub_ = nullptr;
inline bool SuiteHubTest::started_ = false;
