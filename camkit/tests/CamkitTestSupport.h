// What the camera SDK's tests share: a fake camera logged in for each test,
// the texts the SDK sent it, and pauses recorded instead of slept.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCgiCamera.h"
#include "SdkState.h"
#include "camkit.h"

namespace camkittest {

// Product models of the three platforms (the last letter decides).
extern const char kTiModel[];
extern const char kAmbaModel[];
extern const char kHisiModel[];

// While alive, the library's pauses are recorded and not slept; each advances
// a virtual clock, which otherwise runs speed times faster than the real one.
class RecordedPauses {
public:
    explicit RecordedPauses(int speed = 1);
    ~RecordedPauses();
    std::vector<int> Taken() const;
    void Clear();
};

// The family's own text of a vb.htm request line: what follows "vb.htm?" (and
// "language=ie") up to the login's "&user=...&pwd=...&". Empty when the line is
// not a vb.htm request.
std::string VbText(const std::string &requestLine);
// The query of an admin.cgi request line, or empty.
std::string AdminText(const std::string &requestLine);

// A test with one fake camera and one login to it.
class CameraTest : public ::testing::Test {
protected:
    void TearDown() override;
    // Starts the camera, the library and a login; false (with a message) when one fails.
    ::testing::AssertionResult Start(const fakecgi::Options &options = fakecgi::Options());
    ::testing::AssertionResult Start(const std::string &model, const std::vector<std::string> &set = {});

    // The requests that carried credentials since the last ClearLog: each CGI
    // request reaches the camera twice, first without them.
    std::vector<fakecgi::Request> Authorised() const;
    // Their vb.htm texts (admin.cgi requests as "admin:" and their query).
    std::vector<std::string> Sent() const;
    // Sent() without the product-model queries.
    std::vector<std::string> SentSettings() const;
    void ClearLog() { camera_.ClearLog(); }

    fakecgi::FakeCgiCamera camera_;
    int handle_ = -1;
};

} // namespace camkittest
