// One RTSP test camera for all tests of a suite: started before the first test,
// stopped after the last; a test skips when the camera could not start.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "TestCamera.h"

namespace camlink {

class SharedCameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        camera_ = new testcam::TestCamera;
        if (!camera_->Start())
            fprintf(stderr, "%s\n", camera_->error().c_str());
    }
    static void TearDownTestSuite()
    {
        delete camera_;
        camera_ = nullptr;
    }
    void SetUp() override
    {
        if (!camera_->Running())
            GTEST_SKIP() << "test camera not running: " << camera_->error();
    }
    inline static testcam::TestCamera *camera_ = nullptr;
};

} // namespace camlink
