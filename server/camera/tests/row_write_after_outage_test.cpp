// One try of a queued row write against a database that may be away, or may
// come back between the write and the probe: no row is given up for a failure
// the outage caused.
#include <ctype.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "RecordRowWriter.h"

using camera::RowWriteResult;
using camera::TryRowWrite;

TEST(RowWriteAfterOutage, OnlyAWriteRefusedByAnAnsweringDatabaseIsGivenUp)
{
    // Each step's outcome in the order the try asks: 'w'/'W' a write that
    // fails/succeeds, 'a'/'A' a probe that finds the database away/answering.
    const struct {
        const char *steps;
        RowWriteResult result;
        const char *what;
    } cases[] = {
        {"W", RowWriteResult::Done, "written"},
        {"wa", RowWriteResult::Away, "away: tried again later"},
        {"wAW", RowWriteResult::Done, "back between the write and the probe: written at once"},
        {"wAwA", RowWriteResult::Refused, "refused by a database that answers"},
        {"wAwa", RowWriteResult::Away, "gone again after the probe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string asked;
        size_t next = 0;
        auto step = [&](char kind) {
            asked += kind;
            char want = next < strlen(c.steps) ? c.steps[next++] : '?';
            EXPECT_EQ(tolower(want), kind) << "asked " << asked;
            return want == toupper(kind);
        };
        EXPECT_EQ(c.result, TryRowWrite([&] { return step('w'); }, [&] { return step('a'); }));
        EXPECT_EQ(next, strlen(c.steps)) << "asked " << asked;
    }
}
