// The Configuration page's decisions: what a server's page may show (a
// viewer account, a missing account and a failed read refuse; no connection
// is off line), the server items' images, and the entries of the tree's two
// menus by where the click was and the server's state.
#include <gtest/gtest.h>

#include "ConfigPageRules.h"

using namespace clientcore;

TEST(ConfigPageRules, TheServerPageShowsOnlyAnOnLineServerToAnAccountThatIsNoViewer)
{
    struct Case {
        const char *what;
        SrvPageFacts facts;
        SrvPageState state;
    } cases[] = {
        {"administrator on line", {1, true, true, 0}, SrvPageState::Shown},
        {"operator on line", {1, true, true, 1}, SrvPageState::Shown},
        {"viewer on line", {1, true, true, 2}, SrvPageState::Refused},
        {"viewer off line", {-1, true, true, 2}, SrvPageState::Refused},
        {"missing account or failed read, administrator's authority left", {1, true, false, 0},
         SrvPageState::Refused},
        {"no connection, nothing read", {1, false, false, 0}, SrvPageState::Offline},
        {"administrator off line", {-1, true, true, 0}, SrvPageState::Offline},
        {"administrator, server switched off", {0, true, true, 0}, SrvPageState::Offline},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecideSrvPageState(c.facts), c.state) << c.what;
}

TEST(ConfigPageRules, ServerItemsShowTheirState)
{
    const int images[][2] = {{1, 0}, {-1, 5}, {0, 6}, {7, 0}};
    for (const auto &i : images)
        EXPECT_EQ(ServerTreeImage(i[0]), i[1]) << "MStatus " << i[0];
}

namespace {

// "id:e" enabled, "id:-" disabled, "+" a check mark, "|" a separator.
std::string Shape(const std::vector<CfgMenuEntry> &entries)
{
    std::string out;
    for (const CfgMenuEntry &e : entries) {
        if (!out.empty())
            out += " ";
        if (!e.id) {
            out += "|";
            continue;
        }
        out += std::to_string(e.id) + (e.enabled ? ":e" : ":-") + (e.checked ? "+" : "");
    }
    return out;
}

} // namespace

TEST(ConfigPageRules, MenuEntriesFollowTheClickAndTheServerState)
{
    struct Case {
        const char *what;
        std::vector<CfgMenuEntry> entries;
        const char *shape;
    } cases[] = {
        {"empty space", CfgGroupMenu(false), "32847:e 32848:- 32849:-"},
        {"a group", CfgGroupMenu(true), "32847:- 32848:e 32849:e"},
        {"server off line", CfgServerMenu(-1, false),
         "32868:- 32883:- | 32873:e 32870:-+ | 32874:- 32875:- | 32871:- 32872:-"},
        {"server switched off", CfgServerMenu(0, false),
         "32868:- 32883:- | 32873:e 32870:- | 32874:- 32875:- | 32871:- 32872:-"},
        {"server on line", CfgServerMenu(1, true),
         "32868:e 32883:e | 32873:e 32870:-+ | 32874:- 32875:- | 32871:- 32872:-"},
        {"server on line, its database not answering", CfgServerMenu(1, false),
         "32868:e 32883:- | 32873:e 32870:-+ | 32874:- 32875:- | 32871:- 32872:-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Shape(c.entries), c.shape) << c.what;
}
