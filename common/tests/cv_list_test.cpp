/*
 * Checks cv_list_t and its iterator through inserts, reads, removals and walks. The parameterised
 * tests run once on a list that is nothing but zero-filled memory and once on one set up by
 * cv_list_init. They make a list through the current maker, act on it, compare its contents by a
 * separate walk and drop it through the same maker. An iterator holds a current node and a
 * position, and both must stay right when the list is changed through it. Plain tests at the end
 * cover null lists and the release of heap elements.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cv_common.h"

namespace {

// Elements are small ints boxed in the list as pointers.
void *E(long v) { return reinterpret_cast<void *>(v); }
// A null pointer comes back as 0, so tests that read 0 as "no element" must not store the value 0.
long V(void *p) { return reinterpret_cast<long>(p); }

std::vector<long> Contents(cv_list_t *list)
{
    std::vector<long> out;
    cv_list_iter_t it;
    // The loop looks at it.current and not at the returned element, so a stored null would not end
    // the walk early. The iterator is its own, which leaves the one under test alone.
    for (void *e = cv_list_first(list, &it); it.current; e = cv_list_next(&it))
        out.push_back(V(e));
    return out;
}

// Both ways a list comes to life must behave the same: a zero-filled heap
// record (what every database read returns) and an initialised embedded one.
struct ListMaker {
    // The test library finds this by argument-dependent lookup and prints the maker's name in
    // failure messages instead of its raw bytes.
    friend void PrintTo(const ListMaker &m, std::ostream *os) { *os << m.name; }
    const char *name;
    cv_list_t *(*make)();
    // Must match make: the heap record goes to cv_list_special_free, while the embedded list is
    // only emptied, because its storage is a global and not from the heap.
    void (*drop)(cv_list_t *);
};

// One object serves all the initialised cases and is initialised again by each make. A list must
// therefore be dropped before the next is made, or its nodes would be lost.
cv_list_t g_embedded;
const ListMaker kMakers[] = {
    {"zero-filled", [] { return (cv_list_t *)cv_malloc(sizeof(cv_list_t)); },
     [](cv_list_t *l) { cv_list_special_free(l, nullptr); }},
    {"initialised", [] { cv_list_init(&g_embedded); return &g_embedded; },
     [](cv_list_t *l) { while (cv_list_count(l) > 0) cv_list_remove(l, 0); }},
};

class ListTest : public ::testing::TestWithParam<ListMaker> {};

TEST_P(ListTest, InsertAtIndices)
{
    // The insert answers the new count, which is why it is compared with the size of expect.
    // Putting 9 at index 7 of 1 2 appends it and answers 3.
    struct Case {
        std::vector<long> start;
        long element;
        int index;
        std::vector<long> expect;
    } cases[] = {
        {{}, 1, 0, {1}},
        {{}, 1, -1, {1}},
        {{}, 1, 5, {1}},
        {{1, 2}, 9, 0, {9, 1, 2}},
        {{1, 2}, 9, 1, {1, 9, 2}},
        {{1, 2}, 9, 2, {1, 2, 9}},   // at the count appends
        {{1, 2}, 9, 7, {1, 2, 9}},   // beyond the count appends
        {{1, 2}, 9, -1, {1, 2, 9}},
    };
    for (auto &c : cases) {
        cv_list_t *l = GetParam().make();
        for (long v : c.start)
            cv_list_insert(l, E(v), -1);
        EXPECT_EQ(cv_list_insert(l, E(c.element), c.index), (int)c.expect.size());
        EXPECT_EQ(Contents(l), c.expect) << "index " << c.index;
        GetParam().drop(l);
    }
}

TEST_P(ListTest, GetRemoveAndRanges)
{
    cv_list_t *l = GetParam().make();
    for (long v = 1; v <= 3; v++)
        cv_list_insert(l, E(v), -1);
    // Valid indices run from 0 to the count less one, so with three elements 3 is already outside
    // and gives null.
    struct {
        int index;
        void *get;
    } gets[] = {{-1, nullptr}, {0, E(1)}, {2, E(3)}, {3, nullptr}};
    for (auto &g : gets)
        EXPECT_EQ(cv_list_get(l, g.index), g.get) << g.index;
    EXPECT_EQ(cv_list_remove(l, -1), -1);
    EXPECT_EQ(cv_list_remove(l, 3), -1);
    // Answers the count after the removal. The 2 also shows that the two refused removals before
    // it took nothing away.
    EXPECT_EQ(cv_list_remove(l, 1), 2);
    EXPECT_EQ(Contents(l), (std::vector<long>{1, 3}));
    // Two elements are left, so index 1 still names one and index 2 is the end.
    EXPECT_EQ(cv_list_is_end(l, 1), 0);
    EXPECT_EQ(cv_list_is_end(l, 2), 1);
    GetParam().drop(l);
}

TEST_P(ListTest, RemoveCurrentWhileIterating)
{
    // Remove the even ones, advance over the odd ones: each element is seen once.
    cv_list_t *l = GetParam().make();
    for (long v = 1; v <= 6; v++)
        cv_list_insert(l, E(v), -1);
    std::vector<long> seen;
    cv_list_iter_t it;
    void *e = cv_list_first(l, &it);
    while (it.current) {
        seen.push_back(V(e));
        // Removing makes the following element current and returns it, so a cv_list_next on top
        // would skip one: taking out 2 gives 3 directly. Removing 6 leaves no current node and
        // ends the loop.
        e = (V(e) % 2 == 0) ? cv_list_remove_current(&it) : cv_list_next(&it);
    }
    EXPECT_EQ(seen, (std::vector<long>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Contents(l), (std::vector<long>{1, 3, 5}));
    GetParam().drop(l);
}

TEST_P(ListTest, RemoveCurrentOnLastLeavesNoCurrent)
{
    cv_list_t *l = GetParam().make();
    cv_list_insert(l, E(1), -1);
    cv_list_insert(l, E(2), -1);
    cv_list_iter_t it;
    cv_list_first(l, &it);
    cv_list_next(&it);
    EXPECT_EQ(cv_list_remove_current(&it), nullptr);
    EXPECT_EQ(it.current, nullptr);
    EXPECT_EQ(cv_list_count(l), 1);
    GetParam().drop(l);
}

TEST_P(ListTest, EmptyListIteration)
{
    cv_list_t *l = GetParam().make();
    // Not initialised here, so cv_list_first has to fill it even for an empty list before the two
    // calls after it may read it.
    cv_list_iter_t it;
    EXPECT_EQ(cv_list_first(l, &it), nullptr);
    EXPECT_EQ(it.current, nullptr);
    EXPECT_EQ(cv_list_next(&it), nullptr);
    EXPECT_EQ(cv_list_remove_current(&it), nullptr);
    GetParam().drop(l);
}

TEST_P(ListTest, IteratorInsertKeepsItsElement)
{
    // The current element stays 2 wherever 9 goes in; only its position may change.
    struct Case {
        int index;
        std::vector<long> expect;
        long current;
    } cases[] = {
        {0, {9, 1, 2, 3}, 2},   // before: position moves, same element
        {1, {1, 9, 2, 3}, 2},   // at the position: also before it
        {2, {1, 2, 9, 3}, 2},   // after
        {-1, {1, 2, 3, 9}, 2},
    };
    for (auto &c : cases) {
        cv_list_t *l = GetParam().make();
        for (long v = 1; v <= 3; v++)
            cv_list_insert(l, E(v), -1);
        cv_list_iter_t it;
        cv_list_first(l, &it);
        cv_list_next(&it); // on element 2, position 1
        EXPECT_EQ(cv_list_iter_insert(&it, E(9), c.index), 4);
        EXPECT_EQ(Contents(l), c.expect) << c.index;
        ASSERT_NE(it.current, nullptr);
        EXPECT_EQ(V(it.current->element), c.current);
        // Removing through the iterator must still unlink the right node.
        cv_list_remove_current(&it);
        std::vector<long> after = c.expect;
        // Builds the expected list by taking out 2, the element the iterator stood on. For index
        // 0, 9 1 2 3 becomes 9 1 3.
        after.erase(std::find(after.begin(), after.end(), 2));
        EXPECT_EQ(Contents(l), after) << c.index;
        GetParam().drop(l);
    }
}

// Iterator walks over the list 1 2 3 4 (or the empty list): first, next,
// remove-current and iterator-insert in sequence, with what each step returns
// and where the iterator and the list stand afterwards.
TEST_P(ListTest, IteratorStepTable)
{
    enum Kind { First, Next, Remove, Insert };
    struct Op {
        Kind kind;
        int index;   // Insert: where element 9 goes
    };
    const Op F{First, 0}, N{Next, 0}, R{Remove, 0};
    auto I = [](int index) { return Op{Insert, index}; };
    // To trace "insert before, then remove": first gives 1, removing it gives 2 at position 0,
    // inserting 9 at 0 answers the count 4 and moves the position to 1, and removing 2 gives 3.
    // The list is then 9 3 4.
    struct Case {
        const char *what;
        bool empty;
        std::vector<Op> ops;
        std::vector<long> returns;   // element or 0 for NULL; Insert gives the new count
        std::vector<long> contents;
        long current;                // 0: no current node
        // The index of the current node, or the count once the walk has passed the end. An insert
        // at or before it adds one, even without a current node: an append after the end of four
        // elements moves it from 4 to 5, so the new element is not visited.
        int position;
    } cases[] = {
        {"first", false, {F}, {1}, {1, 2, 3, 4}, 1, 0},
        {"walk to the end", false, {F, N, N, N, N}, {1, 2, 3, 4, 0}, {1, 2, 3, 4}, 0, 4},
        {"next after the end stays there", false, {F, N, N, N, N, N}, {1, 2, 3, 4, 0, 0}, {1, 2, 3, 4}, 0, 4},
        {"remove the first", false, {F, R}, {1, 2}, {2, 3, 4}, 2, 0},
        {"remove the last", false, {F, N, N, N, R}, {1, 2, 3, 4, 0}, {1, 2, 3}, 0, 3},
        {"remove all from the front", false, {F, R, R, R, R}, {1, 2, 3, 4, 0}, {}, 0, 0},
        {"remove in the middle, go on", false, {F, N, R, N}, {1, 2, 3, 4}, {1, 3, 4}, 4, 2},
        {"insert before the first", false, {F, I(0)}, {1, 5}, {9, 1, 2, 3, 4}, 1, 1},
        {"insert at the position", false, {F, N, I(1), N}, {1, 2, 5, 3}, {1, 9, 2, 3, 4}, 3, 3},
        {"insert after the position", false, {F, N, I(2), N}, {1, 2, 5, 9}, {1, 2, 9, 3, 4}, 9, 2},
        {"append while walking is visited", false, {F, N, N, N, I(-1), N}, {1, 2, 3, 4, 5, 9}, {1, 2, 3, 4, 9}, 9, 4},
        {"append after the end is not", false, {F, N, N, N, N, I(-1), N}, {1, 2, 3, 4, 0, 5, 0}, {1, 2, 3, 4, 9}, 0, 5},
        {"insert before, then remove", false, {F, R, I(0), R}, {1, 2, 4, 3}, {9, 3, 4}, 3, 1},
        {"empty list", true, {F, N, R}, {0, 0, 0}, {}, 0, 0},
        {"insert into an empty list", true, {F, I(0), N}, {0, 1, 0}, {9}, 0, 1},
    };
    for (const Case &c : cases) {
        cv_list_t *l = GetParam().make();
        if (!c.empty)
            for (long v = 1; v <= 4; v++)
                cv_list_insert(l, E(v), -1);
        cv_list_iter_t it;
        memset(&it, 0, sizeof it);
        std::vector<long> returns;
        for (const Op &op : c.ops) {
            switch (op.kind) {
            case First: returns.push_back(V(cv_list_first(l, &it))); break;
            case Next: returns.push_back(V(cv_list_next(&it))); break;
            case Remove: returns.push_back(V(cv_list_remove_current(&it))); break;
            case Insert: returns.push_back(cv_list_iter_insert(&it, E(9), op.index)); break;
            }
        }
        EXPECT_EQ(returns, c.returns) << c.what;
        EXPECT_EQ(Contents(l), c.contents) << c.what;
        EXPECT_EQ(cv_list_count(l), (int)c.contents.size()) << c.what;
        EXPECT_EQ(it.current ? V(it.current->element) : 0, c.current) << c.what;
        EXPECT_EQ(it.position, c.position) << c.what;
        GetParam().drop(l);
    }
}

// Test names may not contain a hyphen, so the maker names are mapped. Any name but the first
// becomes "Initialised", so a third maker would need a mapping of its own to keep the names
// unique.
INSTANTIATE_TEST_SUITE_P(Lists, ListTest, ::testing::ValuesIn(kMakers),
                         [](const auto &info) { return std::string(info.param.name) == "zero-filled" ? "ZeroFilled" : "Initialised"; });

// Calls that answer an int give -1 for a null list and the one that answers an element gives null.
// Freeing null only has to return.
TEST(ListNull, NullListsAreRefused)
{
    EXPECT_EQ(cv_list_insert(nullptr, E(1), 0), -1);
    EXPECT_EQ(cv_list_get(nullptr, 0), nullptr);
    EXPECT_EQ(cv_list_remove(nullptr, 0), -1);
    EXPECT_EQ(cv_list_count(nullptr), -1);
    EXPECT_EQ(cv_list_is_end(nullptr, 0), -1);
    EXPECT_EQ(cv_list_init(nullptr), -1);
    cv_list_free(nullptr);
}

TEST(ListFree, SpecialFreeReleasesEachElementOnce)
{
    // Static because the release callback is a plain function pointer and cannot capture a local.
    // It is set to 0 again below for runs that repeat the test in one process.
    static int released = 0;
    released = 0;
    cv_list_t *l = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    for (int i = 0; i < 5; i++)
        cv_list_insert(l, cv_malloc(8), -1);
    // The callback takes over each block and frees it. A total other than 5 means that an element
    // was missed or handed over twice.
    cv_list_special_free(l, [](void *p) { released++; cv_free(p); });
    EXPECT_EQ(released, 5);
}

} // namespace
