// The control-message queue: order, ownership on clear, and a push that fails.
#include "CCtrlMsgContainer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Node allocations of the cv_ list go through cv_malloc; while this flag is set
// on a thread, that thread's next cv_malloc fails.
thread_local bool t_failNextAlloc = false;
std::atomic<int> g_failedAllocs{0};

} // namespace

// Stands in front of the library's cv_malloc (the library calls it through its
// symbol table) and passes every call through unless a failure was asked for.
extern "C" void *cv_malloc(size_t size)
{
    using Fn = void *(*)(size_t);
    static Fn real = (Fn)dlsym(RTLD_NEXT, "cv_malloc");
    if (t_failNextAlloc) {
        t_failNextAlloc = false;
        g_failedAllocs++;
        return nullptr;
    }
    return real(size);
}

namespace {

// Shaped like the server's queued record: command, client, camera, payload
// owned by the message.
struct TestMsg {
    int nCommand;
    int nClientID;
    int nIPCID;
    void *pPayload;
};

TestMsg *MakeMsg(int command, int withPayload)
{
    TestMsg *m = (TestMsg *)cv_malloc(sizeof(TestMsg));
    m->nCommand = command;
    if (withPayload)
        m->pPayload = cv_malloc(64);
    return m;
}

void FreeMsg(TestMsg *m)
{
    cv_free(m->pPayload);
    cv_free(m);
}

// A program's clear rule: frees payload and record, and notes each release so
// a message released twice (or never) shows.
class CountingContainer : public CCtrlMsgContainer {
public:
    explicit CountingContainer(std::multiset<int> *released) : m_released(released) {}
    ~CountingContainer() override { ClearCtrlMsg(); }

protected:
    void ReleaseCtrlMsg(void *pMsg) override
    {
        TestMsg *m = (TestMsg *)pMsg;
        m_released->insert(m->nCommand);
        FreeMsg(m);
    }

private:
    std::multiset<int> *m_released;
};

TEST(CtrlMsgQueue, PopOnEmptyQueueReturnsNull)
{
    CCtrlMsgContainer q;
    EXPECT_EQ(q.PopCtrlMsg(), nullptr);
    EXPECT_EQ(q.GetCtrlMsgCount(), 0);

    TestMsg *m = MakeMsg(1, 0);
    ASSERT_EQ(q.PushCtrlMsg(m), 0);
    EXPECT_EQ(q.PopCtrlMsg(), m);
    EXPECT_EQ(q.PopCtrlMsg(), nullptr);
    EXPECT_EQ(q.GetCtrlMsgCount(), 0);
    FreeMsg(m);
}

TEST(CtrlMsgQueue, NullMessageIsRefused)
{
    CCtrlMsgContainer q;
    EXPECT_EQ(q.PushCtrlMsg(nullptr), -1);
    EXPECT_EQ(q.GetCtrlMsgCount(), 0);
}

TEST(CtrlMsgQueue, OneProducerComesOutInPushOrder)
{
    CCtrlMsgContainer q;
    std::vector<TestMsg *> pushed;
    for (int i = 0; i < 10; i++) {
        pushed.push_back(MakeMsg(i, 0));
        ASSERT_EQ(q.PushCtrlMsg(pushed.back()), 0);
        EXPECT_EQ(q.GetCtrlMsgCount(), i + 1);
    }
    for (int i = 0; i < 10; i++) {
        TestMsg *m = (TestMsg *)q.PopCtrlMsg();
        ASSERT_EQ(m, pushed[i]);
        FreeMsg(m);
    }
    EXPECT_EQ(q.PopCtrlMsg(), nullptr);
}

// Producers take a ticket and push under one outside lock, so the tickets give
// the true arrival order; a consumer pops at the same time, as the control
// thread does, and must see every ticket once, in order.
TEST(CtrlMsgQueue, SeveralProducersKeepArrivalOrder)
{
    const int kProducers = 6;
    const int kEach = 2000;
    CCtrlMsgContainer q;
    std::mutex order;
    int nextTicket = 0;
    std::atomic<int> done{0};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; p++) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; i++) {
                TestMsg *m = MakeMsg(0, 0);
                m->nClientID = p;
                std::lock_guard<std::mutex> lock(order);
                m->nCommand = nextTicket++;
                if (q.PushCtrlMsg(m) != 0)
                    ADD_FAILURE() << "push failed";
            }
            done++;
        });
    }

    std::vector<int> lastSeq(kProducers, -1);
    int expected = 0;
    while (expected < kProducers * kEach) {
        TestMsg *m = (TestMsg *)q.PopCtrlMsg();
        if (!m) {
            if (done == kProducers && q.GetCtrlMsgCount() == 0)
                break;
            std::this_thread::yield();
            continue;
        }
        EXPECT_EQ(m->nCommand, expected);
        EXPECT_GT(m->nCommand, lastSeq[m->nClientID]);
        lastSeq[m->nClientID] = m->nCommand;
        expected++;
        FreeMsg(m);
    }
    for (auto &t : producers)
        t.join();
    EXPECT_EQ(expected, kProducers * kEach);
    EXPECT_EQ(q.GetCtrlMsgCount(), 0);
}

TEST(CtrlMsgQueue, DestroyReleasesEachQueuedMessageOnce)
{
    std::multiset<int> released;
    {
        CountingContainer q(&released);
        for (int i = 0; i < 20; i++)
            ASSERT_EQ(q.PushCtrlMsg(MakeMsg(i, i % 2)), 0);
        // Popped messages are the caller's and must not be released again.
        for (int i = 0; i < 5; i++)
            FreeMsg((TestMsg *)q.PopCtrlMsg());
    }
    ASSERT_EQ(released.size(), 15u);
    for (int i = 5; i < 20; i++)
        EXPECT_EQ(released.count(i), 1u) << "message " << i;
}

TEST(CtrlMsgQueue, ClearEmptiesAndTheQueueStaysUsable)
{
    std::multiset<int> released;
    CountingContainer q(&released);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(q.PushCtrlMsg(MakeMsg(i, 1)), 0);
    q.ClearCtrlMsg();
    EXPECT_EQ(q.GetCtrlMsgCount(), 0);
    EXPECT_EQ(released.size(), 3u);
    q.ClearCtrlMsg();
    EXPECT_EQ(released.size(), 3u);

    TestMsg *m = MakeMsg(7, 1);
    ASSERT_EQ(q.PushCtrlMsg(m), 0);
    EXPECT_EQ(q.PopCtrlMsg(), m);
    FreeMsg(m);
}

// Without a rule of its own the queue only unlinks: the messages stay the
// caller's (a double free here would show under the address sanitizer).
TEST(CtrlMsgQueue, DefaultRuleFreesNoMessage)
{
    std::vector<TestMsg *> msgs;
    {
        CCtrlMsgContainer q;
        for (int i = 0; i < 4; i++) {
            msgs.push_back(MakeMsg(i, 1));
            ASSERT_EQ(q.PushCtrlMsg(msgs.back()), 0);
        }
    }
    for (TestMsg *m : msgs) {
        m->nIPCID = 1; // still ours to touch
        FreeMsg(m);
    }
}

TEST(CtrlMsgQueue, FailedPushLeavesTheMessageWithTheCaller)
{
    std::multiset<int> released;
    TestMsg *kept = MakeMsg(1, 1);
    TestMsg *lost = MakeMsg(2, 1);
    {
        CountingContainer q(&released);
        ASSERT_EQ(q.PushCtrlMsg(kept), 0);
        int before = g_failedAllocs;
        t_failNextAlloc = true;
        int rc = q.PushCtrlMsg(lost);
        t_failNextAlloc = false;
        if (g_failedAllocs == before) {
            FreeMsg(lost);
            GTEST_SKIP() << "the list's node allocation cannot be intercepted in this build";
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(q.GetCtrlMsgCount(), 1);
        EXPECT_EQ(q.PopCtrlMsg(), kept);
        EXPECT_EQ(q.PopCtrlMsg(), nullptr);
        ASSERT_EQ(q.PushCtrlMsg(kept), 0);
    }
    // The queue released only the message it held; the refused one is ours.
    EXPECT_EQ(released.count(1), 1u);
    EXPECT_EQ(released.count(2), 0u);
    FreeMsg(lost);
}

} // namespace
