#include <gtest/gtest.h>

#include "UrlEncode.h"

namespace {

TEST(PercentEncode, OnlyTheUnreservedBytesStayAsTheyAre)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"Az09-._~", "Az09-._~"},
        {"p@ss:w/rd", "p%40ss%3Aw%2Frd"},
        {"a&b=c?d#e+f g%", "a%26b%3Dc%3Fd%23e%2Bf%20g%25"},
        {"\xc3\xa9\r\n", "%C3%A9%0D%0A"},
        {std::string("x\0y", 3), "x%00y"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
}

} // namespace
