/*
 * Exercises the C-style helpers from cv_common.h through their return codes, output buffers and
 * elapsed time: string copy and trim, a counting signal paired with a mutex, recursive locking,
 * clock values and a socket pair. The signal tests carry most of the weight. They check that a
 * send is remembered until a wait consumes it, that a wait gives up the caller's mutex and takes
 * it back, and which arguments are refused with -1. Where threads take part, they share a context
 * on the test's stack, so each test joins them before it destroys the signal and mutex.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cv_common.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a wait cannot skew the result. The
// cast truncates: 99.9 ms reads as 99.
long MsSince(Clock::time_point t)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

TEST(Text, StrncpyAlwaysTerminates)
{
    // len is the whole buffer size with the terminator counted in: "abcdef" with 4 keeps three
    // characters, while "abcd" with 5 fits exactly.
    struct {
        const char *src;
        int len;
        const char *expect;
    } cases[] = {{"abcdef", 4, "abc"}, {"ab", 4, "ab"}, {"abcd", 5, "abcd"}, {"", 3, ""}};
    for (auto &c : cases) {
        char buf[16];
        // The fill makes a missing terminator visible, since the comparison would then run on into
        // the x characters.
        memset(buf, 'x', sizeof buf);
        cv_strncpy(buf, c.src, c.len);
        EXPECT_STREQ(buf, c.expect);
    }
    // A zero length or a null source must leave the destination as it was, without even a
    // terminator written at its start.
    char untouched[4] = "zz";
    cv_strncpy(untouched, "abc", 0);
    EXPECT_STREQ(untouched, "zz");
    cv_strncpy(untouched, nullptr, 3);
    EXPECT_STREQ(untouched, "zz");
}

TEST(Text, TrimBlanksOnly)
{
    // Only spaces are trimmed, so "\tx " keeps its leading tab and loses the last blank. The code
    // -1 means that nothing is left, for blank and empty input alike, and the buffer then holds an
    // empty string.
    struct {
        const char *in;
        const char *out;
        int rc;
    } cases[] = {{"  a b  ", "a b", 0}, {"   ", "", -1}, {"", "", -1}, {"\tx ", "\tx", 0}, {"ab", "ab", 0}};
    for (auto &c : cases) {
        char buf[32];
        strcpy(buf, c.in);
        EXPECT_EQ(cv_str_trim(buf), c.rc) << "'" << c.in << "'";
        EXPECT_STREQ(buf, c.out);
    }
}

TEST(Signal, WaitOutcomes)
{
    cv_mutex_t *m = cv_mutex_create();
    cv_signal_t *s = cv_signal_create();
    ASSERT_TRUE(m && s);
    cv_mutex_lock(m);

    // A send before the wait is consumed at once.
    cv_signal_send(s);
    auto t = Clock::now();
    EXPECT_EQ(cv_signal_wait(s, m, 1000), 0);
    // Far below the 1000 ms time-out, so a wait that sleeps its time out before noticing the
    // earlier send fails here.
    EXPECT_LT(MsSince(t), 200);

    // None pending: time-out, and the caller's mutex is held again (recursive
    // unlock count must be balanced, so unlocking once more must succeed).
    t = Clock::now();
    EXPECT_EQ(cv_signal_wait(s, m, 100), 1);
    EXPECT_GE(MsSince(t), 90);

    // Two sends are two wake-ups.
    cv_signal_send(s);
    cv_signal_send(s);
    // The pending count goes from 2 to 1 to 0, so the third wait times out. A signal that kept
    // only a flag would already fail the second one.
    EXPECT_EQ(cv_signal_wait(s, m, 10), 0);
    EXPECT_EQ(cv_signal_wait(s, m, 10), 0);
    EXPECT_EQ(cv_signal_wait(s, m, 10), 1);

    // A deadline already past answers 1 at once.
    cv_timeval_t past;
    // The deadline is absolute and measured on the CV_CLOCK_ID clock, so it has to be built from
    // cv_clock_gettime and not from the test's own Clock.
    cv_clock_gettime(CV_CLOCK_ID, &past);
    past.tv_sec -= 5;
    EXPECT_EQ(cv_signal_timedwait(s, m, &past), 1);

    cv_timeval_t soon;
    cv_clock_gettime(CV_CLOCK_ID, &soon);
    soon.tv_frac += 100 * 1000000;
    // tv_frac counts nanoseconds and must stay below one second. For example 950000000 plus
    // 100000000 gives 1050000000, which becomes one more second and 50000000. The sum before the
    // carry stays under 1100000000 and so fits a 32-bit int.
    if (soon.tv_frac >= 1000000000) {
        soon.tv_sec++;
        soon.tv_frac -= 1000000000;
    }
    t = Clock::now();
    EXPECT_EQ(cv_signal_timedwait(s, m, &soon), 1);
    // The deadline lies 100 ms after a clock reading that has whole milliseconds only and was
    // taken before t, so the measured wait can come out a little shorter than 100.
    EXPECT_GE(MsSince(t), 50);

    // The refused call must leave the mutex locked, because the unlock on the next line has to
    // succeed.
    EXPECT_EQ(cv_signal_wait(nullptr, m, 10), -1);
    EXPECT_EQ(cv_mutex_unlock(m), 0);
    cv_signal_destroy(s);
    cv_mutex_destroy(m);
}

// Each wait kind against what is pending, what arrives during the wait, and
// the caller's mutex: the answer, how long it took, and whether the caller
// holds its mutex afterwards (a recursive mutex refuses an unlock by a thread
// that does not hold it).
TEST(Signal, WaitTable)
{
    enum Kind { Wait, TimedWait, Forever };
    enum MutexUse { Held, NullMutex };
    struct Case {
        const char *what;
        Kind kind;
        int ms;               // Wait: time-out; TimedWait: deadline from now (negative: past)
        int pending;          // sends before the wait
        int lateSendMs;       // a send from another thread after this long, -1 none
        MutexUse mutex;
        bool nullSignal;
        int expect;
        long minMs, maxMs;
    } cases[] = {
        {"pending send is consumed at once", Wait, 1000, 1, -1, Held, false, 0, 0, 200},
        {"nothing pending times out", Wait, 100, 0, -1, Held, false, 1, 90, 1000},
        {"zero time-out with nothing pending", Wait, 0, 0, -1, Held, false, 1, 0, 200},
        {"send during the wait wakes it", Wait, 3000, 0, 50, Held, false, 0, 30, 2000},
        {"null signal", Wait, 10, 0, -1, Held, true, -1, 0, 200},
        {"null mutex", Wait, 10, 1, -1, NullMutex, false, -1, 0, 200},
        {"deadline passed, mutex untouched", TimedWait, -5000, 1, -1, NullMutex, false, 1, 0, 200},
        {"deadline passed with a send pending", TimedWait, -1, 1, -1, Held, false, 1, 0, 200},
        {"deadline ahead, nothing pending", TimedWait, 100, 0, -1, Held, false, 1, 50, 1000},
        {"deadline ahead, send pending", TimedWait, 1000, 1, -1, Held, false, 0, 0, 200},
        {"deadline ahead, send during the wait", TimedWait, 3000, 0, 50, Held, false, 0, 30, 2000},
        {"forever, send pending", Forever, 0, 1, -1, Held, false, 0, 0, 200},
        {"forever, send during the wait", Forever, 0, 0, 50, Held, false, 0, 30, 2000},
        {"forever, null mutex", Forever, 0, 1, -1, NullMutex, false, -1, 0, 200},
        {"forever, null signal", Forever, 0, 0, -1, Held, true, -1, 0, 200},
    };
    // Every case gets its own signal and mutex, so a send left unconsumed, as in the
    // passed-deadline cases, cannot satisfy the wait of the next case.
    for (const Case &c : cases) {
        cv_mutex_t *m = cv_mutex_create();
        cv_signal_t *s = cv_signal_create();
        ASSERT_TRUE(m && s);
        // With NullMutex the real mutex is still created and destroyed, but it is never locked and
        // the wait is given null.
        cv_mutex_t *use = c.mutex == Held ? m : nullptr;
        cv_signal_t *sig = c.nullSignal ? nullptr : s;
        if (use)
            cv_mutex_lock(use);
        for (int i = 0; i < c.pending; i++)
            cv_signal_send(s);
        // Lives on the stack of one loop pass and is read by the sender thread through a pointer,
        // so the thread must be joined before the pass ends.
        struct Late {
            cv_signal_t *s;
            cv_mutex_t *m;
            int ms;
        } late{s, m, c.lateSendMs};
        cv_thread_t *sender = nullptr;
        if (c.lateSendMs >= 0) {
            // The sender takes the caller's mutex first: the wait must have released it.
            sender = cv_thread_create(0, [](void *p) -> void * {
                Late *l = static_cast<Late *>(p);
                // nanosleep refuses a nanosecond part of a full second or more, so lateSendMs has
                // to stay below 1000; 50 gives 50000000.
                struct timespec ts = {0, (long)l->ms * 1000000L};
                nanosleep(&ts, nullptr);
                // The main thread locked this mutex before the sender started, so the send cannot
                // come before the wait has let go of it. If a wait kept the mutex, the timed kinds
                // would end with 1 and the forever kind would never return.
                cv_mutex_lock(l->m);
                cv_signal_send(l->s);
                cv_mutex_unlock(l->m);
                return nullptr;
            }, &late);
            ASSERT_NE(sender, nullptr);
        }
        cv_timeval_t deadline;
        cv_clock_gettime(CV_CLOCK_ID, &deadline);
        // Adding in 64-bit nanoseconds makes borrowing and carrying automatic. At 100 s and 0 ns,
        // a case with -1 ms gives 99999000000, which splits into 99 s and 999000000 ns.
        long long ns = (long long)deadline.tv_sec * 1000000000LL + deadline.tv_frac + (long long)c.ms * 1000000LL;
        deadline.tv_sec = (int)(ns / 1000000000LL);
        deadline.tv_frac = (int)(ns % 1000000000LL);
        // Timing starts after the sender and the deadline are set up, so part of their 50 or 100
        // ms may already be gone. The minimums of 30 and 50 in the table leave room for that.
        auto t = Clock::now();
        int rc = c.kind == Wait        ? cv_signal_wait(sig, use, c.ms)
                 : c.kind == TimedWait ? cv_signal_timedwait(sig, use, &deadline)
                                       : cv_signal_wait_forever(sig, use);
        long took = MsSince(t);
        EXPECT_EQ(rc, c.expect) << c.what;
        EXPECT_GE(took, c.minMs) << c.what;
        EXPECT_LE(took, c.maxMs) << c.what;
        if (use)
            EXPECT_EQ(cv_mutex_unlock(use), 0) << c.what << ": the caller holds its mutex again";
        // The join comes before the signal and mutex are destroyed, because the sender still
        // unlocks the mutex after its send has woken the wait. The thread handle is freed
        // separately, after the join.
        if (sender) {
            EXPECT_EQ(cv_thread_join(sender), 0);
            cv_free(sender);
        }
        cv_signal_destroy(s);
        cv_mutex_destroy(m);
    }
    // A missing deadline is not treated like a passed one: with a null mutex the passed deadline
    // in the table answers 1, this call -1.
    cv_signal_t *s = cv_signal_create();
    EXPECT_EQ(cv_signal_timedwait(s, nullptr, nullptr), -1) << "no deadline";
    cv_signal_destroy(s);
}

// Shared by both waiters and the test body. The counter is read only after both joins, when no
// thread can change it any more.
struct WaitCtx {
    cv_signal_t *s;
    cv_mutex_t *m;
    std::atomic<int> woke{0};
};

TEST(Signal, WaitForeverWakesEachWaiterOnce)
{
    WaitCtx ctx;
    ctx.s = cv_signal_create();
    ctx.m = cv_mutex_create();
    // Captures nothing, so it converts to the plain function pointer that cv_thread_create takes;
    // the context travels through the void pointer.
    auto body = [](void *p) -> void * {
        auto *c = static_cast<WaitCtx *>(p);
        cv_mutex_lock(c->m);
        if (cv_signal_wait_forever(c->s, c->m) == 0)
            c->woke++;
        cv_mutex_unlock(c->m);
        return nullptr;
    };
    cv_thread_t *a = cv_thread_create(0, body, &ctx);
    cv_thread_t *b = cv_thread_create(0, body, &ctx);
    ASSERT_TRUE(a && b);
    // The sends may run before either waiter has started. Since they are counted, both waiters
    // still wake and no sleep is needed to order the threads.
    cv_signal_send(ctx.s);
    cv_signal_send(ctx.s);
    EXPECT_EQ(cv_thread_join(a), 0);
    EXPECT_EQ(cv_thread_join(b), 0);
    EXPECT_EQ(ctx.woke.load(), 2);
    cv_free(a);
    cv_free(b);
    EXPECT_EQ(cv_thread_join(nullptr), -1);
    cv_signal_destroy(ctx.s);
    cv_mutex_destroy(ctx.m);
}

// Waiters that share the caller's mutex, all waiting before anything is sent,
// and a sender that takes that mutex around each send, as callers do who guard
// a state with it. Every waiter wakes; a lock cycle between the two mutexes
// would hang here, so the outcome is awaited with a limit.
struct SharedWaiters {
    cv_signal_t *s;
    cv_mutex_t *m;
    // Raised with the mutex held, just before the wait begins, so a full count means that the last
    // waiter is about to wait and not yet that it waits.
    std::atomic<int> waiting{0};
    std::atomic<int> woke{0};
};

TEST(Signal, WaitersSharingTheCallersMutexAllWake)
{
    // A const int with a constant initialiser can be read inside the sender lambda without a
    // capture, which keeps that lambda convertible to a function pointer.
    const int kWaiters = 3;
    SharedWaiters ctx;
    ctx.s = cv_signal_create();
    ctx.m = cv_mutex_create();
    auto waiter = [](void *p) -> void * {
        auto *c = static_cast<SharedWaiters *>(p);
        cv_mutex_lock(c->m);
        c->waiting++;
        if (cv_signal_wait_forever(c->s, c->m) == 0)
            c->woke++;
        cv_mutex_unlock(c->m);
        return nullptr;
    };
    auto sender = [](void *p) -> void * {
        auto *c = static_cast<SharedWaiters *>(p);
        for (int i = 0; i < kWaiters; i++) {
            cv_mutex_lock(c->m);
            cv_signal_send(c->s);
            cv_mutex_unlock(c->m);
        }
        return nullptr;
    };
    cv_thread_t *threads[kWaiters];
    // The assignment sits inside the assertion, which evaluates its arguments once, so one thread
    // is created for each slot.
    for (auto &t : threads)
        ASSERT_NE(t = cv_thread_create(0, waiter, &ctx), nullptr);
    auto until = Clock::now() + std::chrono::seconds(5);
    while (ctx.waiting.load() < kWaiters && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // all inside their waits
    // Sending from a thread of its own keeps this one free of the mutexes. If the waiters and the
    // sender lock each other out, the loop below still reaches its limit and can report it.
    cv_thread_t *send = cv_thread_create(0, sender, &ctx);
    ASSERT_NE(send, nullptr);
    until = Clock::now() + std::chrono::seconds(10);
    while (ctx.woke.load() < kWaiters && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ctx.woke.load() < kWaiters) {
        // The threads are stuck on each other's mutexes; nothing can join them.
        fprintf(stderr, "waiters deadlocked: %d of %d woke\n", ctx.woke.load(), kWaiters);
        fflush(stderr);
        // Leaves without running destructors or returning from the test, since the stuck threads
        // still use ctx on this stack. _exit does not flush stdio, hence the flush before it.
        _exit(1);
    }
    EXPECT_EQ(cv_thread_join(send), 0);
    cv_free(send);
    for (cv_thread_t *t : threads) {
        EXPECT_EQ(cv_thread_join(t), 0);
        cv_free(t);
    }
    cv_signal_destroy(ctx.s);
    cv_mutex_destroy(ctx.m);
}

TEST(Mutex, RecursiveAndNull)
{
    cv_mutex_t *m = cv_mutex_create();
    EXPECT_EQ(cv_mutex_lock(m), 0);
    // The second lock by the same thread would block for good on a plain mutex. Each lock needs
    // its own unlock.
    EXPECT_EQ(cv_mutex_lock(m), 0);
    EXPECT_EQ(cv_mutex_unlock(m), 0);
    EXPECT_EQ(cv_mutex_unlock(m), 0);
    EXPECT_EQ(cv_mutex_lock(nullptr), -1);
    EXPECT_EQ(cv_mutex_unlock(nullptr), -1);
    cv_mutex_destroy(m);
    cv_mutex_destroy(nullptr);
    // Destroying a null semaphore counts as done and answers 0, whereas post and wait on null
    // answer -1.
    EXPECT_EQ(cv_sem_destroy(nullptr), 0);
    EXPECT_EQ(cv_sem_post(nullptr), -1);
    EXPECT_EQ(cv_sem_wait(nullptr), -1);
}

TEST(Time, ClockAndDifferences)
{
    cv_timeval_t tv;
    EXPECT_EQ(cv_clock_gettime(1, &tv), -1);
    EXPECT_EQ(cv_clock_gettime(CV_CLOCK_ID, &tv), 0);
    // The fraction is in nanoseconds but advances in whole milliseconds.
    EXPECT_EQ(tv.tv_frac % 1000000, 0);
    // The result is b minus a. From 10.9 s to 11.1 s the fraction goes down, so one second less
    // 800 ms gives 200. The last two rows cut 1.999999 ms to 1 and, with the operands swapped, to
    // -1.
    struct {
        cv_timeval_t a, b;
        int ms;
    } cases[] = {
        {{10, 0}, {12, 500000000}, 2500},
        {{10, 900000000}, {11, 100000000}, 200},
        {{10, 0}, {10, 1999999}, 1},      // truncates
        {{10, 1999999}, {10, 0}, -1},     // toward zero
    };
    for (auto &c : cases)
        EXPECT_EQ(cv_time_diff_ms(&c.a, &c.b), c.ms);
    EXPECT_EQ(cv_time_diff_ms(nullptr, &tv), 0);
    EXPECT_EQ(strlen(cv_time_string()), 15u);
}

TEST(SockPair, CarriesBytes)
{
    cv_sockpair_t *p = cv_sockpair_create();
    ASSERT_NE(p, nullptr);
    EXPECT_GE(cv_sockpair_readfd(p), 0);
    EXPECT_EQ(cv_sockpair_send(p, "wake", 4), 4);
    // The zeros behind the four received bytes end the string for the comparison below.
    char buf[8] = {0};
    // Asks for eight bytes and gets the four that are there, without waiting for the buffer to
    // fill.
    EXPECT_EQ(cv_sockpair_recv(p, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "wake");
    EXPECT_EQ(cv_sockpair_close(p), 0);
    EXPECT_EQ(cv_sockpair_close(nullptr), -1);
    EXPECT_EQ(cv_sockpair_readfd(nullptr), -1);
}

} // namespace
