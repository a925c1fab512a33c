// The cv_ helper library: plain functions over the operating system that every
// deliverable links. Handles are heap records owned by the caller.
#ifndef CV_COMMON_H
#define CV_COMMON_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- memory and text -------------------------------------------------------

void *cv_malloc(size_t size);              // zero-filled; NULL when the heap refuses
void cv_free(void *block);                 // NULL ignored
char *cv_strncpy(char *dst, const char *src, int length);
int cv_str_trim(char *text);               // 0, or -1 when nothing but blanks remained

// ---- threads, locks, semaphores, signals -----------------------------------

typedef void *(*cv_thread_routine)(void *context);

typedef struct cv_thread {
    unsigned long handle;                  // pthread_t
    long id;                               // numeric id: the same pthread_t
} cv_thread_t;

typedef struct cv_mutex cv_mutex_t;        // recursive: the owner may lock again
typedef struct cv_sem cv_sem_t;            // maximum count 0x7FFFFFFF

typedef struct cv_signal {
    cv_mutex_t *mutex;                     // serialises waiters that wait forever
    cv_sem_t *sem;                         // counts sends not yet consumed
} cv_signal_t;

typedef struct cv_timeval {
    int tv_sec;                            // seconds since 1970-01-01 UTC
    int tv_frac;                           // nanoseconds or microseconds, see the call
} cv_timeval_t;

#define CV_CLOCK_ID 4002                   // the only clock cv_clock_gettime accepts
#define CV_SEM_WAIT_FAILED 16

// The thread has an alternate signal stack of its own while the routine runs
// once the crash handler is installed, so a stack overflow still leaves a dump.
cv_thread_t *cv_thread_create(int id, cv_thread_routine routine, void *context);
int cv_thread_join(cv_thread_t *thread);   // waits without limit; caller frees the record
void cv_thread_exit(void);

cv_mutex_t *cv_mutex_create(void);
void cv_mutex_destroy(cv_mutex_t *mutex);
int cv_mutex_lock(cv_mutex_t *mutex);
int cv_mutex_unlock(cv_mutex_t *mutex);

cv_sem_t *cv_sem_create(int initial);
int cv_sem_destroy(cv_sem_t *sem);
int cv_sem_post(cv_sem_t *sem);
int cv_sem_wait(cv_sem_t *sem);            // 0, CV_SEM_WAIT_FAILED, or -1 for NULL

cv_signal_t *cv_signal_create(void);
void cv_signal_destroy(cv_signal_t *signal);
int cv_signal_send(cv_signal_t *signal);
// The caller holds mutex; it is released while waiting and held again on return
// (but for the error returns). 0 signalled, 1 time-out, -1 error.
int cv_signal_wait(cv_signal_t *signal, cv_mutex_t *mutex, int ms);
int cv_signal_timedwait(cv_signal_t *signal, cv_mutex_t *mutex, const cv_timeval_t *deadline);
int cv_signal_wait_forever(cv_signal_t *signal, cv_mutex_t *mutex);

// ---- lists -----------------------------------------------------------------
// Plain records: a zero-filled cv_list_t is a valid empty list. The list owns
// its nodes only; elements belong to whoever put them in.

typedef struct cv_list_node {
    struct cv_list_node *next;
    void *element;
} cv_list_node_t;

typedef struct cv_list {
    int count;
    cv_list_node_t *first;
} cv_list_t;

typedef struct cv_list_iter {
    cv_list_node_t *current;
    cv_list_node_t **link;                 // the pointer that points at current
    cv_list_t *list;
    int position;
} cv_list_iter_t;

typedef void (*cv_list_release)(void *element);

int cv_list_init(cv_list_t *list);
int cv_list_insert(cv_list_t *list, void *element, int index);
void *cv_list_get(cv_list_t *list, int index);
int cv_list_remove(cv_list_t *list, int index);
int cv_list_count(const cv_list_t *list);
int cv_list_is_end(const cv_list_t *list, int index);
void cv_list_free(cv_list_t *list);        // cv_free on every element, then the record
void cv_list_special_free(cv_list_t *list, cv_list_release release);

void *cv_list_first(cv_list_t *list, cv_list_iter_t *iter);
void *cv_list_next(cv_list_iter_t *iter);
void *cv_list_remove_current(cv_list_iter_t *iter);
int cv_list_iter_insert(cv_list_iter_t *iter, void *element, int index);

// ---- time, sockets, output -------------------------------------------------

int cv_clock_gettime(int clock_id, cv_timeval_t *tv);     // nanosecond fraction
int cv_gettimeofday(cv_timeval_t *tv);                    // microsecond fraction
int cv_time_diff_ms(const cv_timeval_t *earlier, const cv_timeval_t *later);
const char *cv_time_string(void);          // one static buffer, overwritten by each call

typedef struct cv_sockpair {
    int read_fd;                           // the accepted end
    int write_fd;                          // the connecting end
} cv_sockpair_t;

cv_sockpair_t *cv_sockpair_create(void);
int cv_sockpair_close(cv_sockpair_t *pair);
int cv_sockpair_readfd(const cv_sockpair_t *pair);
int cv_sockpair_recv(cv_sockpair_t *pair, void *buffer, int length);
int cv_sockpair_send(cv_sockpair_t *pair, const void *buffer, int length);

// Debug print: one line to standard error, only while the environment variable
// ORV_DEBUG is set to something other than "0". Each deliverable builds with its
// own CV_DEBUG_PREFIX ("ORV Server", "ORV Client", "Quillmark", "CORVANE").
int cv_debug_print_prefixed(const char *prefix, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
int cv_debug_enabled(void);

#ifndef CV_DEBUG_PREFIX
#define CV_DEBUG_PREFIX "ORV Server"
#endif
#define cv_debug_print(...) cv_debug_print_prefixed(CV_DEBUG_PREFIX, __VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif
