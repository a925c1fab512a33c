/*
 * Wraps POSIX threads, locks, semaphores, clocks and loopback sockets in small C-style functions,
 * and adds a singly linked list. Mutexes, semaphores, signals and socket pairs are allocated here
 * and must go back through their own destroy or close function. A signal is built on a counting
 * semaphore, so a send made before anyone waits is kept for a later wait. The signal waits expect
 * the caller to hold a mutex, which they release while blocked and then take again. A list walk
 * keeps its place in an iterator, so changes made during the walk must go through that iterator.
 */
#include "cv_common.h"

#include "ThreadSignalStack.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

struct cv_mutex {
    pthread_mutex_t m;
};

struct cv_sem {
    sem_t s;
};

// ---- memory and text -------------------------------------------------------

void *cv_malloc(size_t size)
{
    // The block is zeroed. A size of 0 still asks for one byte, so NULL means only that memory ran
    // out.
    return calloc(1, size ? size : 1);
}

void cv_free(void *block)
{
    free(block);
}

// length is the size of the whole destination, terminator included: "abcdef" with length 4 gives
// "abc". A shorter source has the rest of the buffer filled with zeros.
char *cv_strncpy(char *dst, const char *src, int length)
{
    if (!dst || !src || length < 1)
        return dst;
    strncpy(dst, src, (size_t)length);
    dst[length - 1] = '\0';
    return dst;
}

// Strips spaces only, not tabs or line ends. Text that is empty or all spaces becomes "" and
// returns -1, the same result as NULL.
int cv_str_trim(char *text)
{
    if (!text)
        return -1;
    size_t len = strlen(text);
    size_t lead = 0;
    while (lead < len && text[lead] == ' ')
        lead++;
    if (lead == len) {
        text[0] = '\0';
        return -1;
    }
    size_t end = len;
    while (end > lead && text[end - 1] == ' ')
        end--;
    // Source and target overlap, hence memmove. For "  ab ", lead is 2 and end is 4, so two bytes
    // move to the front.
    memmove(text, text + lead, end - lead);
    text[end - lead] = '\0';
    return 0;
}

// ---- threads ---------------------------------------------------------------

namespace {

// Read once by each thread as it starts, so a change does not reach threads already running. 0
// means no alternate stack is set up.
std::atomic<size_t> g_signal_stack_size{0};

// The thread's own alternate signal stack while its routine runs, with a guard
// page below it. The destructor also runs when the routine leaves by
// cv_thread_exit (pthread_exit unwinds the thread's frames). It puts back the
// stack the thread had before (none, or a sanitizer's), so whoever made that
// one still finds and frees it when the thread ends.
class ThreadSignalStack {
public:
    explicit ThreadSignalStack(size_t size)
    {
        if (size == 0)
            return;
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        // Rounded up to whole pages: with 4096-byte pages, 5000 becomes 8192, and the guard page
        // makes the mapping 12288 bytes.
        size = (size + page - 1) / page * page;
        void *mem = mmap(NULL, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                         -1, 0);
        if (mem == MAP_FAILED)
            return;
        // Stacks grow downwards, so the lowest page is the guard: an overrun faults there instead
        // of writing into other memory.
        mprotect(mem, page, PROT_NONE);
        stack_t ss;
        memset(&ss, 0, sizeof ss);
        ss.ss_sp = (char *)mem + page;
        ss.ss_size = size;
        if (sigaltstack(&ss, &previous_) != 0) {
            munmap(mem, size + page);
            return;
        }
        // Set only once the stack is installed. The destructor takes a non-null mem_ as proof that
        // previous_ holds a real value to restore.
        mem_ = mem;
        length_ = size + page;
    }
    ~ThreadSignalStack()
    {
        if (!mem_)
            return;
        // The old stack must be back in place before the unmapping, or a signal in between would
        // run on memory that is gone.
        sigaltstack(&previous_, NULL);
        munmap(mem_, length_);
    }
    ThreadSignalStack(const ThreadSignalStack &) = delete;
    ThreadSignalStack &operator=(const ThreadSignalStack &) = delete;

private:
    void *mem_ = NULL;
    size_t length_ = 0;
    stack_t previous_;
};

// Carries the routine to the new thread. It lives on the heap because cv_thread_create may return
// before the thread has read it.
struct ThreadStart {
    cv_thread_routine routine;
    void *context;
};

void *RunThread(void *arg)
{
    // Copied and freed before the routine runs, since a routine that leaves through cv_thread_exit
    // never comes back here to free it.
    ThreadStart start = *(ThreadStart *)arg;
    cv_free(arg);
    ThreadSignalStack stack(g_signal_stack_size.load());
    return start.routine(start.context);
}

} // namespace

void cv_thread_set_signal_stack_size(size_t bytes)
{
    g_signal_stack_size.store(bytes);
}

cv_thread_t *cv_thread_create(int /*id*/, cv_thread_routine routine, void *context)
{
    if (!routine)
        return NULL;
    cv_thread_t *t = (cv_thread_t *)cv_malloc(sizeof(cv_thread_t));
    ThreadStart *start = (ThreadStart *)cv_malloc(sizeof(ThreadStart));
    if (!t || !start) {
        cv_free(t);
        cv_free(start);
        return NULL;
    }
    start->routine = routine;
    start->context = context;
    pthread_t handle;
    // On success the new thread owns start and frees it, so it must not be touched after this
    // call. On failure it is still ours to free.
    if (pthread_create(&handle, NULL, RunThread, start) != 0) {
        cv_free(start);
        cv_free(t);
        return NULL;
    }
    t->handle = (unsigned long)handle;
    t->id = (long)handle;
    return t;
}

int cv_thread_join(cv_thread_t *thread)
{
    if (!thread || !thread->handle)
        return -1;
    if (pthread_join((pthread_t)thread->handle, NULL) != 0)
        return -1;
    // A zero handle makes a second join return -1 instead of joining a finished thread again. The
    // cv_thread_t itself is not freed here.
    thread->handle = 0;
    return 0;
}

void cv_thread_exit(void)
{
    pthread_exit(NULL);
}

// ---- mutexes ---------------------------------------------------------------

cv_mutex_t *cv_mutex_create(void)
{
    cv_mutex_t *m = (cv_mutex_t *)cv_malloc(sizeof(cv_mutex_t));
    if (!m)
        return NULL;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The owning thread may lock again without blocking, but must unlock as many times before
    // another thread can get in.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&m->m, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        cv_free(m);
        return NULL;
    }
    return m;
}

void cv_mutex_destroy(cv_mutex_t *mutex)
{
    if (!mutex)
        return;
    pthread_mutex_destroy(&mutex->m);
    cv_free(mutex);
}

int cv_mutex_lock(cv_mutex_t *mutex)
{
    if (!mutex)
        return -1;
    return pthread_mutex_lock(&mutex->m) == 0 ? 0 : -1;
}

int cv_mutex_unlock(cv_mutex_t *mutex)
{
    if (!mutex)
        return -1;
    return pthread_mutex_unlock(&mutex->m) == 0 ? 0 : -1;
}

// ---- semaphores ------------------------------------------------------------

cv_sem_t *cv_sem_create(int initial)
{
    if (initial < 0)
        return NULL;
    cv_sem_t *s = (cv_sem_t *)cv_malloc(sizeof(cv_sem_t));
    if (!s)
        return NULL;
    if (sem_init(&s->s, 0, (unsigned)initial) != 0) {
        cv_free(s);
        return NULL;
    }
    return s;
}

// NULL counts as success, which lets cv_signal_create clean up a signal that is only half built.
int cv_sem_destroy(cv_sem_t *sem)
{
    if (!sem)
        return 0;
    sem_destroy(&sem->s);
    cv_free(sem);
    return 0;
}

int cv_sem_post(cv_sem_t *sem)
{
    if (!sem)
        return -1;
    // The count stops at 0x7FFFFFFF; SEM_VALUE_MAX is the same bound here.
    return sem_post(&sem->s) == 0 ? 0 : -1;
}

int cv_sem_wait(cv_sem_t *sem)
{
    if (!sem)
        return -1;
    int rc;
    do {
        // A signal handler can interrupt the wait without the semaphore having been obtained, so
        // EINTR starts it again.
        rc = sem_wait(&sem->s);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : CV_SEM_WAIT_FAILED;
}

// Waits at most ms on the semaphore: 0 obtained, 1 timed out, -1 error.
static int sem_wait_ms(cv_sem_t *sem, int ms)
{
    if (ms < 0)
        ms = 0;
    struct timespec deadline;
    // The deadline is absolute and computed once, so retries after EINTR do not lengthen the wait.
    // The monotonic clock keeps changes of the system time from affecting it.
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += (long)(ms % 1000) * 1000000L;
    // tv_nsec must stay below one second. 1500 ms added to a tv_nsec of 700000000 gives
    // 1200000000, which carries one second and leaves 200000000.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (sem_clockwait(&sem->s, CLOCK_MONOTONIC, &deadline) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        return errno == ETIMEDOUT ? 1 : -1;
    }
}

// ---- signals ---------------------------------------------------------------

cv_signal_t *cv_signal_create(void)
{
    cv_signal_t *s = (cv_signal_t *)cv_malloc(sizeof(cv_signal_t));
    if (!s)
        return NULL;
    s->mutex = cv_mutex_create();
    s->sem = cv_sem_create(0);
    if (!s->mutex || !s->sem) {
        cv_mutex_destroy(s->mutex);
        cv_sem_destroy(s->sem);
        cv_free(s);
        return NULL;
    }
    return s;
}

// No thread may still be waiting on the signal, because destroying a semaphore that has waiters is
// undefined.
void cv_signal_destroy(cv_signal_t *signal)
{
    if (!signal)
        return;
    cv_sem_destroy(signal->sem);
    cv_mutex_destroy(signal->mutex);
    cv_free(signal);
}

int cv_signal_send(cv_signal_t *signal)
{
    if (!signal)
        return -1;
    // Each send adds one to the count and lets one wait through. With nobody waiting the count
    // stays, so a later wait can return at once; callers should recheck their condition.
    return cv_sem_post(signal->sem);
}

// Returns 0 when signalled, 1 on timeout and -1 on error. The caller must hold the mutex exactly
// once: it is recursive, so with a deeper hold the single unlock here would keep other threads out
// during the wait.
int cv_signal_wait(cv_signal_t *signal, cv_mutex_t *mutex, int ms)
{
    if (!signal || !signal->sem)
        return -1;
    if (cv_mutex_unlock(mutex) != 0)
        return -1;
    int rc = sem_wait_ms(signal->sem, ms);
    // Taken again after a timeout too, so the caller holds the mutex for results 0 and 1 alike.
    if (cv_mutex_lock(mutex) != 0)
        return -1;
    return rc;
}

// The deadline is a wall-clock time as given by cv_clock_gettime. Once it is less than 1 ms away,
// this returns 1 without releasing the mutex or looking at the semaphore.
int cv_signal_timedwait(cv_signal_t *signal, cv_mutex_t *mutex, const cv_timeval_t *deadline)
{
    if (!signal || !signal->sem || !deadline)
        return -1;
    cv_timeval_t now;
    cv_clock_gettime(CV_CLOCK_ID, &now);
    int ms = cv_time_diff_ms(&now, deadline);
    if (ms < 1)
        return 1;
    return cv_signal_wait(signal, mutex, ms);
}

int cv_signal_wait_forever(cv_signal_t *signal, cv_mutex_t *mutex)
{
    if (!signal || !signal->sem)
        return -1;
    // Waiters queue on the signal's own mutex; senders never take it. The
    // caller's mutex is given up before that queue is joined and taken again
    // after it is left: a waiter that held the signal's mutex while it wanted the
    // caller's back would deadlock with the next waiter, which holds the caller's
    // mutex while it queues. A send in between is counted, never lost.
    if (cv_mutex_unlock(mutex) != 0)
        return -1;
    int rc = 0;
    if (cv_mutex_lock(signal->mutex) != 0) {
        // Even when the signal's mutex fails, control goes on to the lock below, so the caller
        // gets its own mutex back along with the error.
        rc = -1;
    } else {
        if (cv_sem_wait(signal->sem) != 0)
            rc = -1;
        if (cv_mutex_unlock(signal->mutex) != 0)
            rc = -1;
    }
    if (cv_mutex_lock(mutex) != 0)
        rc = -1;
    return rc;
}

// ---- lists -----------------------------------------------------------------

int cv_list_init(cv_list_t *list)
{
    if (!list)
        return -1;
    list->count = 0;
    list->first = NULL;
    return 0;
}

// The pointer that points at the node at index (the list's first field, or the
// previous node's next field). index is clamped to the count.
static cv_list_node_t **link_at(cv_list_t *list, int index)
{
    cv_list_node_t **link = &list->first;
    for (int i = 0; i < index && *link; i++)
        link = &(*link)->next;
    return link;
}

// An index outside 0 to count appends. Returns the new count, so a success is at least 1.
int cv_list_insert(cv_list_t *list, void *element, int index)
{
    if (!list)
        return -1;
    cv_list_node_t *node = (cv_list_node_t *)cv_malloc(sizeof(cv_list_node_t));
    if (!node)
        return -1;
    if (index < 0 || index > list->count)
        index = list->count;
    cv_list_node_t **link = link_at(list, index);
    node->element = element;
    // Since link is the pointer that leads to this place, inserting at the head needs no special
    // case.
    node->next = *link;
    *link = node;
    return ++list->count;
}

void *cv_list_get(cv_list_t *list, int index)
{
    if (!list || index < 0 || index >= list->count)
        return NULL;
    cv_list_node_t *node = *link_at(list, index);
    return node ? node->element : NULL;
}

// Returns the new count, so 0 means the list is now empty. Only the node is freed; the element
// stays with the caller, who should fetch it first if it is still needed.
int cv_list_remove(cv_list_t *list, int index)
{
    if (!list || index < 0 || index >= list->count)
        return -1;
    cv_list_node_t **link = link_at(list, index);
    cv_list_node_t *node = *link;
    if (!node)
        return -1;
    *link = node->next;
    cv_free(node);
    return --list->count;
}

int cv_list_count(const cv_list_t *list)
{
    return list ? list->count : -1;
}

int cv_list_is_end(const cv_list_t *list, int index)
{
    if (!list)
        return -1;
    return index >= list->count ? 1 : 0;
}

// Frees the list itself as well as its nodes, so the list must come from cv_malloc. With a NULL
// release the elements are left alone.
void cv_list_special_free(cv_list_t *list, cv_list_release release)
{
    if (!list)
        return;
    while (list->first) {
        cv_list_node_t *node = list->first;
        // The node is unlinked and the count lowered before release is called, so the list is
        // consistent during that call.
        list->first = node->next;
        list->count--;
        if (release)
            release(node->element);
        cv_free(node);
    }
    cv_free(list);
}

void cv_list_free(cv_list_t *list)
{
    // Hands each element to cv_free, so this suits only elements that are single blocks from
    // cv_malloc.
    cv_list_special_free(list, cv_free);
}

// NULL means an empty list, but a stored NULL element looks the same; a loop that stops on NULL
// would end early there.
void *cv_list_first(cv_list_t *list, cv_list_iter_t *iter)
{
    if (!iter)
        return NULL;
    iter->list = list;
    iter->position = 0;
    iter->link = list ? &list->first : NULL;
    iter->current = list ? list->first : NULL;
    return iter->current ? iter->current->element : NULL;
}

void *cv_list_next(cv_list_iter_t *iter)
{
    if (!iter || !iter->current || !iter->list)
        return NULL;
    // link trails current by one step: it is the pointer that leads to the current node, which is
    // what lets cv_list_remove_current unlink it without a search.
    iter->link = &iter->current->next;
    iter->current = iter->current->next;
    iter->position++;
    if (!iter->current || iter->position >= iter->list->count) {
        iter->current = NULL;
        return NULL;
    }
    return iter->current->element;
}

// Moves on to the following node and returns its element, so calling cv_list_next straight after
// would skip one. The position stays, because the next node takes over the removed one's index.
// The removed element is not freed.
void *cv_list_remove_current(cv_list_iter_t *iter)
{
    if (!iter || !iter->current || !iter->link || !iter->list)
        return NULL;
    cv_list_node_t *node = iter->current;
    *iter->link = node->next;
    iter->current = node->next;
    iter->list->count--;
    cv_free(node);
    return iter->current ? iter->current->element : NULL;
}

int cv_list_iter_insert(cv_list_iter_t *iter, void *element, int index)
{
    if (!iter || !iter->list)
        return -1;
    cv_list_t *list = iter->list;
    int at = (index < 0 || index > list->count) ? list->count : index;
    // The position keeps counting the same node (or stays past the end of an
    // ended walk); inserting in front of the node changes what its link points at.
    bool before = at <= iter->position;
    // With the walk at position 2, an insert at 2 pushes the current node to 3, and link must then
    // be the new node's next field. An insert at 3 changes neither.
    int rc = cv_list_insert(list, element, at);
    if (rc < 0)
        return -1;
    if (before)
        iter->position++;
    if (before || !iter->current)
        iter->link = link_at(list, iter->position);
    return rc;
}

// ---- time ------------------------------------------------------------------

int cv_clock_gettime(int clock_id, cv_timeval_t *tv)
{
    if (clock_id != CV_CLOCK_ID || !tv)
        return -1;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tv->tv_sec = (int)ts.tv_sec;
    // Cut to whole milliseconds but stored in nanoseconds: 123456789 becomes 123000000.
    // cv_time_diff_ms relies on this unit.
    tv->tv_frac = (int)(ts.tv_nsec / 1000000L) * 1000000;
    return 0;
}

int cv_gettimeofday(cv_timeval_t *tv)
{
    if (!tv)
        return -1;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tv->tv_sec = (int)ts.tv_sec;
    // Microseconds here, unlike cv_clock_gettime, so these times do not suit cv_time_diff_ms.
    tv->tv_frac = (int)(ts.tv_nsec / 1000L);
    return 0;
}

int cv_time_diff_ms(const cv_timeval_t *earlier, const cv_timeval_t *later)
{
    if (!earlier || !later)
        return 0;
    // A negative fraction corrects the seconds: from 10 s 900000000 to 12 s 100000000 is 2000 -
    // 800 = 1200 ms. The result is negative when later comes first.
    long long ms = (long long)(later->tv_sec - earlier->tv_sec) * 1000LL +
                   (long long)(later->tv_frac - earlier->tv_frac) / 1000000LL;
    return (int)ms;
}

const char *cv_time_string(void)
{
    // One buffer serves all calls, so the next call overwrites the returned text; copy it to keep
    // it.
    static char buffer[64];
    time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    snprintf(buffer, sizeof buffer, "%4d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

// ---- socket pair -----------------------------------------------------------

static std::atomic<int> g_sockpair_port{10500};

cv_sockpair_t *cv_sockpair_create(void)
{
    cv_sockpair_t *pair = (cv_sockpair_t *)cv_malloc(sizeof(cv_sockpair_t));
    if (!pair)
        return NULL;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int writer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int reader = -1;
    if (listener < 0 || writer < 0)
        goto fail;
    {
        // The inner block ends the scope of these variables before the fail label, since C++ does
        // not let a goto jump past an initialisation into its scope.
        struct sockaddr_in addr;
        memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool bound = false;
        for (int tries = 0; tries < 50 && !bound; tries++) {
            // The counter is raised before use, so the first port tried is 10501. It is atomic, so
            // calls running at once try different ports, and a port in use just costs one of the
            // 50 tries.
            addr.sin_port = htons((uint16_t)++g_sockpair_port);
            bound = bind(listener, (struct sockaddr *)&addr, sizeof addr) == 0;
        }
        if (!bound || listen(listener, 1) != 0)
            goto fail;
        // A zero timeout means that receiving on this socket waits without limit.
        struct timeval none = {0, 0};
        if (setsockopt(writer, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none) != 0)
            goto fail;
        // One thread can connect and then accept, because the kernel completes the connection into
        // the listen queue without waiting for accept.
        if (connect(writer, (struct sockaddr *)&addr, sizeof addr) != 0)
            goto fail;
        reader = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
        if (reader < 0)
            goto fail;
    }
    // The accepted connection does not depend on the listener.
    close(listener);
    pair->read_fd = reader;
    pair->write_fd = writer;
    return pair;
fail:
    // reader is not closed here because no jump to this label happens once it is open.
    if (listener >= 0)
        close(listener);
    if (writer >= 0)
        close(writer);
    cv_free(pair);
    return NULL;
}

int cv_sockpair_close(cv_sockpair_t *pair)
{
    if (!pair)
        return -1;
    close(pair->read_fd);
    close(pair->write_fd);
    cv_free(pair);
    return 0;
}

int cv_sockpair_readfd(const cv_sockpair_t *pair)
{
    return pair ? pair->read_fd : -1;
}

int cv_sockpair_recv(cv_sockpair_t *pair, void *buffer, int length)
{
    if (!pair)
        return -1;
    // This is a byte stream: a call may return fewer bytes than asked for or join several sends. 0
    // means the writing end was closed.
    return (int)recv(pair->read_fd, buffer, (size_t)length, 0);
}

int cv_sockpair_send(cv_sockpair_t *pair, const void *buffer, int length)
{
    if (!pair)
        return -1;
    // Without MSG_NOSIGNAL, writing after the reading end has closed would raise SIGPIPE, which
    // ends the process by default; this way the call returns -1.
    return (int)send(pair->write_fd, buffer, (size_t)length, MSG_NOSIGNAL);
}

// ---- debug print -----------------------------------------------------------

int cv_debug_enabled(void)
{
    // The environment is read once, on the first call, and later changes have no effect. Unset,
    // empty and "0" mean off; other text, even "00", means on.
    static const int enabled = [] {
        const char *v = getenv("ORV_DEBUG");
        return v && *v && strcmp(v, "0") != 0;
    }();
    return enabled;
}

int cv_debug_print_prefixed(const char *prefix, const char *format, ...)
{
    if (!cv_debug_enabled() || !format)
        return 0;
    time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    char stamp[64];
    snprintf(stamp, sizeof stamp, "%4d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    char message[1600] = {0};
    va_list ap;
    va_start(ap, format);
    // Longer messages are cut to 1599 characters.
    vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    char line[1600] = {0};
    snprintf(line, sizeof line, "%s PRINT %s  %s=================================================\n",
             prefix ? prefix : "", stamp, message);
    // The line is built whole and written in one call, which locks the stream, so lines from
    // different threads do not mix.
    fputs(line, stderr);
    return 0;
}
