/* A slow storage unit for the end-to-end tests, preloaded into the program
 * under test (LD_PRELOAD): while the file named by SLOW_OPEN_CONTROL exists,
 * the next creation of a file whose name ends in SLOW_OPEN_SUFFIX (".avi" by
 * default) waits the milliseconds written in it, and the control file is
 * removed, so exactly one creation is slow. Everything else passes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void slow_down(const char *path, int flags)
{
    const char *control = getenv("SLOW_OPEN_CONTROL");
    const char *suffix = getenv("SLOW_OPEN_SUFFIX");
    if (!suffix)
        suffix = ".avi";
    if (!control || !path || !(flags & O_CREAT))
        return;
    size_t n = strlen(path), s = strlen(suffix);
    if (n < s || strcmp(path + n - s, suffix) != 0)
        return;
    FILE *f = fopen(control, "r");
    if (!f)
        return;
    long ms = 0;
    if (fscanf(f, "%ld", &ms) != 1)
        ms = 0;
    fclose(f);
    unlink(control);
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

/* The mode argument, present only when the call may create the file. */
#define CREATION_MODE(flags, mode)                                                                             \
    do {                                                                                                       \
        if ((flags) & O_CREAT) {                                                                               \
            va_list ap;                                                                                        \
            va_start(ap, flags);                                                                               \
            mode = va_arg(ap, mode_t);                                                                         \
            va_end(ap);                                                                                        \
        }                                                                                                      \
    } while (0)

#define PASS_THROUGH(name, ...)                                                                                \
    static int (*real)(__VA_ARGS__);                                                                           \
    if (!real)                                                                                                 \
        real = (int (*)(__VA_ARGS__))dlsym(RTLD_NEXT, name);

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    CREATION_MODE(flags, mode);
    PASS_THROUGH("open", const char *, int, ...)
    slow_down(path, flags);
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    CREATION_MODE(flags, mode);
    PASS_THROUGH("open64", const char *, int, ...)
    slow_down(path, flags);
    return real(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    CREATION_MODE(flags, mode);
    PASS_THROUGH("openat", int, const char *, int, ...)
    slow_down(path, flags);
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    CREATION_MODE(flags, mode);
    PASS_THROUGH("openat64", int, const char *, int, ...)
    slow_down(path, flags);
    return real(dir, path, flags, mode);
}
