// A lock file that names its holder: an exclusive flock on the file, which the
// kernel drops when the holder ends however it ends, and the holder's pid as
// decimal text inside. Another process finds the holder by the lock, never by
// a program name, and a pid read from a free lock is never used.
#ifndef PLATFORM_PID_LOCK_H
#define PLATFORM_PID_LOCK_H

#include <sys/types.h>

#include <string>

// Takes the lock (creating the file 0600) and writes this process's pid into
// it. Returns the descriptor, which must stay open as long as the lock is
// held (it is close-on-exec); -1 when another process holds the lock (errno
// EWOULDBLOCK) or the file cannot be opened.
int PidLockTake(const std::string &path);

// The pid of the process that holds the lock; 0 when the lock is free or the
// file does not exist; -1 when it is held but names no pid.
pid_t PidLockHolder(const std::string &path);

#endif
