// A frame on the test binary's private MariaDB beside one deskhub on that
// same database, started once for the suite: its cases share the server.
#pragma once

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

    static e2e::DeskhubProcess *hub_;
    static bool started_;
};

inline e2e::DeskhubProcess *SuiteHubTest::hub_ = nullptr;
inline bool SuiteHubTest::started_ = false;
