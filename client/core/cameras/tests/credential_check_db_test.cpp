// The credential check's steps on a server database: its own requests by
// id only (a leftover accepted request and another page's request of the
// same client address are neither taken nor deleted), the 240-poll limit, a
// request gone from the table, and an insert that fails.
#include <string>

#include <gtest/gtest.h>

#include "CCredentialCheck.h"
#include "CameraPageRules.h"
#include "ClientDBTest.h"

using clientcore::CCredentialCheck;

namespace {

// Drives a credential check one Step at a time while SQL updates play the server's part. Begin
// inserts the requests and keeps their keys, each Step looks at those rows and returns Waiting,
// Answered or TimedOut, Answers holds the requests with their results, and Finish deletes them.
// Rows made by Foreign carry the same client address, so they reveal a step that goes by address
// where it should go by key.
const char kClient[] = "10.1.2.3";

class CredentialCheckDb : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        Empty({"orvserver.qmonvifcheck"});
    }
    OnvifCheckInfo Request(const char *address)
    {
        clientcore::CameraFields f;
        f.address = address;
        f.portText = "8000";
        f.user = "admin";
        // Mixes characters with a meaning in URLs and in SQL, to prove that the password reaches
        // the table exactly as typed.
        f.password = "p@:/#?'";
        return clientcore::MakeCameraCheckRequest(kClient, f);
    }
    // A row of this client's address the check did not make.
    std::string Foreign(int result)
    {
        // LAST_INSERT_ID is kept per connection, so the insert and the question for its key go out
        // in one call.
        return Scalar(std::string("INSERT INTO orvserver.qmonvifcheck (MClientIP, MOnvifIP, MOnvifPort, "
                                  "MCheckStatus, MCheckResult) VALUES ('") +
                      kClient + "', '10.9.9.9', 80, " + (result ? "1" : "0") + ", " + std::to_string(result) +
                      "); SELECT LAST_INSERT_ID()");
    }
    std::string Count() { return Scalar("SELECT COUNT(*) FROM orvserver.qmonvifcheck"); }
};

TEST_F(CredentialCheckDb, TakesAndDeletesOnlyItsOwnRequests)
{
    // An accepted row is there before Begin. A check that went by address would take it for the
    // answer to its own request.
    const std::string leftover = Foreign(1);
    CCredentialCheck check(server_);
    ASSERT_TRUE(check.Begin({Request("10.0.0.7"), Request("10.0.0.8")}));
    // The keys are in Answers right after Begin, in the order of the requests, before any Step has
    // run.
    const int first = check.Answers()[0].MCheckID, second = check.Answers()[1].MCheckID;
    EXPECT_EQ("p@:/#?'", Scalar("SELECT MPassword FROM orvserver.qmonvifcheck WHERE MCheckID = " +
                                 std::to_string(first)));
    EXPECT_EQ(CCredentialCheck::State::Waiting, check.Step());
    // Another page of the same client starts meanwhile: its unchecked
    // request does not hold this wait.
    const std::string other = Foreign(0);
    db_->Sql("UPDATE orvserver.qmonvifcheck SET MCheckStatus = 1, MCheckResult = 1, MModel = 'RE-Z61A' "
             "WHERE MCheckID = " + std::to_string(first));
    // One of two requests is answered, and that is not enough: the wait goes on until none of its
    // own is unchecked.
    EXPECT_EQ(CCredentialCheck::State::Waiting, check.Step());
    // A refusal is an answer too. The status ends the wait, while the result only says how it
    // went.
    db_->Sql("UPDATE orvserver.qmonvifcheck SET MCheckStatus = 1, MCheckResult = -1 WHERE MCheckID = " +
             std::to_string(second));
    EXPECT_EQ(CCredentialCheck::State::Answered, check.Step());
    EXPECT_EQ(3, check.Polls());
    ASSERT_EQ(2u, check.Answers().size());
    EXPECT_EQ(1, check.Answers()[0].MCheckResult);
    EXPECT_STREQ("RE-Z61A", check.Answers()[0].MModel);
    EXPECT_EQ(-1, check.Answers()[1].MCheckResult);
    check.Finish();
    // Finish leaves both foreign rows, in key order: leftover was inserted before other.
    EXPECT_EQ(leftover + "," + other, Scalar("SELECT GROUP_CONCAT(MCheckID ORDER BY MCheckID) FROM "
                                             "orvserver.qmonvifcheck"));
}

TEST_F(CredentialCheckDb, TimesOutAfter240PollsAndDeletes)
{
    CCredentialCheck check(server_);
    ASSERT_TRUE(check.Begin({Request("10.0.0.7")}));
    CCredentialCheck::State s = CCredentialCheck::State::Waiting;
    int polls = 0;
    // The bound of 1000 lies above the limit, so a check that never times out fails here instead
    // of hanging.
    while (s == CCredentialCheck::State::Waiting && polls < 1000) {
        s = check.Step();
        polls++;
    }
    EXPECT_EQ(CCredentialCheck::State::TimedOut, s);
    // The step that reports TimedOut is itself the last of the 240 polls, not one after them.
    EXPECT_EQ(CCredentialCheck::kMaxPolls, polls);
    check.Finish();
    EXPECT_EQ("0", Count());
}

TEST_F(CredentialCheckDb, VanishedRequestIsNotAccepted)
{
    CCredentialCheck check(server_);
    ASSERT_TRUE(check.Begin({Request("10.0.0.7")}));
    db_->Sql("DELETE FROM orvserver.qmonvifcheck");
    // With the row gone nothing is left to wait for, so the first step ends the check. The missing
    // request gets the result -1, so a caller that looks only at results reads it as not accepted.
    EXPECT_EQ(CCredentialCheck::State::Answered, check.Step());
    EXPECT_EQ(-1, check.Answers()[0].MCheckResult);
}

TEST_F(CredentialCheckDb, FailedInsertIsAFailure)
{
    db_->Sql("RENAME TABLE orvserver.qmonvifcheck TO orvserver.qmonvifcheck_away");
    CCredentialCheck check(server_);
    // The result is kept and checked later, so the table has its name back before any check runs.
    const bool begun = check.Begin({Request("10.0.0.7")});
    db_->Sql("RENAME TABLE orvserver.qmonvifcheck_away TO orvserver.qmonvifcheck");
    EXPECT_FALSE(begun);
    EXPECT_TRUE(check.Answers().empty());
    EXPECT_EQ("0", Count());
}

} // namespace
