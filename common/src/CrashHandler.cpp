/*
 * Turns a fatal signal into a text dump on disk, then lets the process die by that same signal.
 * InstallExceptionHandlers has to run first: it fills the global buffers, gives the calling thread
 * an alternate stack and registers UnhandledCrashHandler for the signals in kSignals. The handler
 * takes its paths, tag and time offset from those globals, formats through the fixed-size Out
 * buffer and writes straight to file descriptors. An atomic flag admits one dump per process. A
 * failed operator new takes a separate path through OutOfMemory, which ends in std::bad_alloc.
 */
#include "CrashHandler.h"

#include "AppPaths.h"
#include "ThreadSignalStack.h"
#include "cv_common.h"

#include <execinfo.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <new>
#include <string>

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything below is set at installation and only read in the handler.
char g_crashDir[PATH_MAX];
char g_program[PATH_MAX];
// Static storage starts as zeros, so a strncpy of at most size - 1 bytes into these arrays leaves
// them terminated.
char g_printTag[64];
long g_utcOffset;
bool g_debug;
// g_frames and g_copy are scratch space for WriteDump, kept off the signal stack. They need no
// lock because g_inHandler lets a single thread get that far.
void *g_frames[128];
char g_copy[4096];
alignas(16) char g_altStack[256 * 1024];
// The dump code runs in well under this; a sanitizer build's larger frames too.
const size_t kThreadSignalStackSize = 128 * 1024;
// Set by the first thread to crash and not reset, so later arrivals take the waiting branch.
std::atomic<int> g_inHandler{0};

// ---- async-signal-safe text -------------------------------------------------

struct Civil {
    long year;
    unsigned month, day, hour, minute, second;
};

// Text that does not fit the 1024 bytes is dropped, and no terminating zero is added; a caller
// that needs a C string must check len and place the zero itself.
struct Out {
    char buf[1024];
    size_t len = 0;
    void Put(const char *s)
    {
        while (*s && len < sizeof buf)
            buf[len++] = *s++;
    }
    // Digits are produced lowest first in tmp and then copied in reverse. The width pads with
    // zeros: Dec(7, 2) gives "07". The do loop runs once even for 0, which therefore prints as
    // "0".
    void Dec(unsigned long v, int width = 0)
    {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = (char)('0' + v % 10);
            v /= 10;
        } while (v && n < (int)sizeof tmp);
        while (n < width && n < (int)sizeof tmp)
            tmp[n++] = '0';
        while (n && len < sizeof buf)
            buf[len++] = tmp[--n];
    }
    void SignedDec(long v)
    {
        if (v < 0) {
            Put("-");
            Dec((unsigned long)-v);
        } else {
            Dec((unsigned long)v);
        }
    }
    void Hex(unsigned long v)
    {
        char tmp[20];
        int n = 0;
        do {
            tmp[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v);
        while (n && len < sizeof buf)
            buf[len++] = tmp[--n];
    }
    // A civil time as year, month, day, hour, minute and second with the given
    // separators between date parts, between date and time, and between time parts.
    void Time(const Civil &c, const char *dateSep, const char *middle, const char *timeSep);
    // Loops because write may take only part of the buffer. After an error the rest is given up;
    // len is cleared either way, so the same Out can be filled again.
    void WriteTo(int fd)
    {
        size_t done = 0;
        while (done < len) {
            ssize_t n = write(fd, buf + done, len - done);
            if (n <= 0)
                break;
            done += (size_t)n;
        }
        len = 0;
    }
};

const char *SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Days since 1970-01-01 to a calendar date (proleptic Gregorian), without the
// C library's time functions, which may not be called from a signal handler.
Civil ToCivil(long long t)
{
    long long days = t / 86400, rem = t % 86400;
    // Division truncates towards zero, so times before 1970 need a borrow: t = -1 gives days 0 and
    // rem -1, corrected to day -1 and 86399, which is 23:59:59.
    if (rem < 0) {
        rem += 86400;
        days--;
    }
    // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of the counted year.
    // For 1970-01-01 days becomes 719468, era 4, doe 135080, yoe 369, y 1969, doy 306 and mp 10,
    // which gives day 1, month 1 and, through the carry below, year 1970.
    days += 719468;
    // An era is 400 years or 146097 days. The subtraction makes the division round down for
    // negative days, which keeps doe within 0 to 146096.
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned doe = (unsigned)(days - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = (long long)yoe + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    Civil c;
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year that began before them, so they take one
    // year more.
    c.year = (long)(y + (c.month <= 2));
    c.hour = (unsigned)(rem / 3600);
    c.minute = (unsigned)(rem / 60 % 60);
    c.second = (unsigned)(rem % 60);
    return c;
}

void Out::Time(const Civil &c, const char *dateSep, const char *middle, const char *timeSep)
{
    Dec((unsigned long)c.year, 4);
    Put(dateSep);
    Dec(c.month, 2);
    Put(dateSep);
    Dec(c.day, 2);
    Put(middle);
    Dec(c.hour, 2);
    Put(timeSep);
    Dec(c.minute, 2);
    Put(timeSep);
    Dec(c.second, 2);
}

// Yields 0 without a context or on an architecture not listed here; the dump then shows 0x0.
unsigned long InstructionAddress(void *context)
{
    if (!context)
        return 0;
    const ucontext_t *uc = (const ucontext_t *)context;
#if defined(__x86_64__)
    return (unsigned long)uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__i386__)
    return (unsigned long)uc->uc_mcontext.gregs[REG_EIP];
#elif defined(__aarch64__)
    return (unsigned long)uc->uc_mcontext.pc;
#else
    (void)uc;
    return 0;
#endif
}

void WriteDump(int fd, int sig, const siginfo_t *info, unsigned long ip, const Civil &c)
{
    Out o;
    o.Put("signal: ");
    o.Dec((unsigned long)sig);
    o.Put(" (");
    o.Put(SignalName(sig));
    o.Put(")\ncode: ");
    o.SignedDec(info ? info->si_code : 0);
    o.Put("\nfault address: 0x");
    o.Hex(info ? (unsigned long)info->si_addr : 0);
    o.Put("\ninstruction address: 0x");
    o.Hex(ip);
    o.Put("\npid: ");
    o.Dec((unsigned long)getpid());
    o.Put("\nthread: ");
    o.Dec((unsigned long)syscall(SYS_gettid));
    o.Put("\nprogram: ");
    o.Put(g_program);
    o.Put("\nlocal time: ");
    o.Time(c, "-", " ", ":");
    o.Put("\n\nbacktrace:\n");
    // Flushed before backtrace, which writes to fd on its own: this keeps the sections in order
    // and has the header on file already should the unwinding itself fault.
    o.WriteTo(fd);
    int n = backtrace(g_frames, (int)(sizeof g_frames / sizeof g_frames[0]));
    backtrace_symbols_fd(g_frames, n, fd);
    o.Put("\nmaps:\n");
    o.WriteTo(fd);
    // The mappings allow the raw addresses above to be matched to modules, whose load addresses
    // can differ from run to run.
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        for (;;) {
            ssize_t r = read(maps, g_copy, sizeof g_copy);
            if (r <= 0)
                break;
            ssize_t done = 0;
            while (done < r) {
                ssize_t w = write(fd, g_copy + done, (size_t)(r - done));
                if (w <= 0)
                    break;
                done += w;
            }
        }
        close(maps);
    }
}

void OutOfMemory()
{
    // No allocation here: the heap is what failed.
    Out o;
    o.Put(g_printTag);
    o.Put(": operator new failed: out of memory\n");
    if (g_debug)
        o.WriteTo(STDERR_FILENO);
    // operator new calls its handler again and again until memory is found, so returning from here
    // would loop; throwing ends it.
    throw std::bad_alloc();
}

} // namespace

void UnhandledCrashHandler(int sig, siginfo_t *info, void *context)
{
    int saved = errno;
    if (g_inHandler.exchange(1) != 0) {
        // Another thread is writing its dump; let it finish and end the process.
        struct timespec ts = {0, 10 * 1000 * 1000};
        // At most 1000 waits of 10 ms, about 10 seconds. A different signal raised by the dump
        // code itself also ends up here, since only the current signal is blocked, and the limit
        // keeps that from hanging the process.
        for (int i = 0; i < 1000; i++)
            nanosleep(&ts, nullptr);
    } else {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        Civil c = ToCivil((long long)now.tv_sec + g_utcOffset);
        unsigned long ip = InstructionAddress(context);

        // The result is not needed: the directory usually exists already, and a real failure shows
        // when open fails.
        mkdir(g_crashDir, 0755);
        Out name;
        name.Put(g_crashDir);
        name.Put("/");
        // 31 January 2024, 09:05:07 gives 20240131-090507_Unhandled.dmp. Names differ by the
        // second, and O_TRUNC replaces a file of the same name.
        name.Time(c, "", "-", "");
        name.Put("_Unhandled.dmp");
        // An empty g_crashDir means installation found the path too long. A full buffer means the
        // name may be cut and has no room for its zero. In both cases no file is written.
        if (g_crashDir[0] && name.len < sizeof name.buf) {
            name.buf[name.len] = '\0';
            int fd = open(name.buf, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                WriteDump(fd, sig, info, ip, c);
                close(fd);
            }
        }

        if (g_debug) {
            // U+FF1A, the full-width colon, in both places.
            Out o;
            o.Put(g_printTag);
            o.Put(": UnhandledCrashHandler Error Code\xEF\xBC\x9A");
            o.Hex((unsigned long)sig);
            o.Put(", Error Address\xEF\xBC\x9A");
            o.Hex(ip);
            o.Put("\n");
            o.WriteTo(STDERR_FILENO);
        }
    }

    // Die by the same signal: a fault re-executes and is now fatal, other
    // signals are delivered again when the handler returns.
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // Must come before raise, or the signal would lead back into this handler.
    sigaction(sig, &dfl, nullptr);
    errno = saved;
    raise(sig);
}

void InstallExceptionHandlers(const char *printTag)
{
    std::string dir = GetProgramDirectory() + "/Crash";
    // The 32 bytes hold what the handler adds: a slash, 15 characters of time, 14 of suffix and
    // the zero make 31. For a longer directory g_crashDir stays empty.
    if (dir.size() + 32 < sizeof g_crashDir)
        memcpy(g_crashDir, dir.c_str(), dir.size() + 1);
    std::string program = GetProgramName();
    strncpy(g_program, program.c_str(), sizeof g_program - 1);
    strncpy(g_printTag, printTag ? printTag : "", sizeof g_printTag - 1);
    g_debug = cv_debug_enabled() != 0;

    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // Seconds east of UTC, worked out now because localtime_r may not be called in a signal
    // handler.
    g_utcOffset = local.tm_gmtoff;

    // The first backtrace() loads libgcc; that must not happen in the handler.
    void *frames[4];
    backtrace(frames, 4);

    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    // An alternate stack belongs to one thread, so this covers only the caller. Without it a stack
    // overflow would leave the handler no room to run.
    sigaltstack(&ss, nullptr);
    // Threads started later through cv_thread_create get one of their own.
    cv_thread_set_signal_stack_size(kThreadSignalStackSize);

    // Registered after the globals are filled, so a signal cannot meet half-set paths.
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = UnhandledCrashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        sigaction(sig, &sa, nullptr);

    std::set_new_handler(OutOfMemory);
}
