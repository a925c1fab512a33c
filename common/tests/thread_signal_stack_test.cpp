// Threads of cv_thread_create carry an alternate signal stack of their own
// once one is asked for, whether the routine returns or calls cv_thread_exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include "ThreadSignalStack.h"
#include "cv_common.h"

namespace {

struct Seen {
    bool exitEarly = false;
    stack_t stack;
    bool reachedEnd = false;
};

void *Observe(void *p)
{
    Seen *seen = static_cast<Seen *>(p);
    memset(&seen->stack, 0, sizeof seen->stack);
    sigaltstack(nullptr, &seen->stack);
    if (seen->exitEarly)
        cv_thread_exit();
    seen->reachedEnd = true;
    return nullptr;
}

Seen RunObserved(size_t stackSize, bool exitEarly)
{
    cv_thread_set_signal_stack_size(stackSize);
    Seen seen;
    seen.exitEarly = exitEarly;
    cv_thread_t *t = cv_thread_create(0, Observe, &seen);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(cv_thread_join(t), 0);
    cv_free(t);
    cv_thread_set_signal_stack_size(0);
    return seen;
}

TEST(ThreadSignalStack, OwnStackWhileTheRoutineRuns)
{
    // What a thread has without the request: none, or a sanitizer's own.
    Seen plain = RunObserved(0, false);
    struct Case {
        size_t size;
        bool exitEarly;
    } cases[] = {{64 * 1024, false}, {64 * 1024, true}, {100 * 1000, false}, {128 * 1024, true}};
    for (const Case &c : cases) {
        for (int round = 0; round < 3; round++) {   // stacks are made and freed per thread
            Seen seen = RunObserved(c.size, c.exitEarly);
            EXPECT_FALSE(seen.stack.ss_flags & SS_DISABLE) << c.size;
            EXPECT_GE(seen.stack.ss_size, c.size) << c.size;
            EXPECT_NE(seen.stack.ss_sp, nullptr);
            if (!(plain.stack.ss_flags & SS_DISABLE))
                EXPECT_NE(seen.stack.ss_sp, plain.stack.ss_sp) << "a stack of its own";
            EXPECT_EQ(seen.reachedEnd, !c.exitEarly);
        }
    }
}

} // namespace
