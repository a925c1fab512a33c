// Alternate signal stacks for the threads cv_thread_create starts. sigaltstack()
// serves only the thread that calls it, and a fatal signal from a stack overflow
// needs a stack of its own to run on; the crash handler turns this on at
// installation so that an overflow in any cv_ thread still leaves its dump.
#ifndef THREAD_SIGNAL_STACK_H
#define THREAD_SIGNAL_STACK_H

#include <stddef.h>

// Size in bytes of the alternate signal stack each cv_ thread started from now
// on gets for as long as its routine runs; 0 (the start value) gives none.
void cv_thread_set_signal_stack_size(size_t bytes);

#endif
