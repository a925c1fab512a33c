// The request table: every request's size and control type, and the codes
// that are no request.
#include <gtest/gtest.h>

#include "SrvCtrlMsg.h"

namespace {

// Pins every request's code, size and control type as plain numbers, so that a changed constant,
// which client and server would otherwise share unnoticed, fails here.
TEST(RequestTable, SizesAndTypes)
{
    struct Row { int code, size, type; };
    const Row rows[] = {
        {1, 516, -1}, {2, 260, 34}, {3, 4, 0}, {10, 4, 1}, {11, 4, 2}, {12, 4, 3}, {13, 4, 9},
        {50, 272, 4}, {51, 8, 10}, {52, 560, 11}, {53, 200, 12}, {54, 272, 5}, {55, 12, 6},
        {56, 592, 7}, {57, 592, 8}, {70, 268, 13}, {71, 296, 14}, {73, 8, 16}, {74, 16, 17},
        {80, 4, 18}, {81, 4, 19}, {82, 1044, 20}, {90, 4, 21}, {91, 4, -1}, {92, 4, 22},
        {93, 12, 23}, {94, 4, 24}, {95, 520, 25}, {96, 4, 26}, {97, 4, 27},
    };
    // With equal counts and each distinct code below found, the table can hold no row that is
    // missing from this list.
    EXPECT_EQ(AllRequests().size(), sizeof(rows) / sizeof(rows[0]));
    for (const Row &r : rows) {
        const RequestInfo *info = FindRequest(r.code);
        ASSERT_NE(info, nullptr) << r.code;
        EXPECT_EQ(info->size, r.size) << r.code;
        EXPECT_EQ(info->ctrlType, r.type) << r.code;
    }
    for (int code : {0, 4, 72, 98, 100, -1, 1000})
        EXPECT_EQ(FindRequest(code), nullptr) << code;
}

} // namespace
