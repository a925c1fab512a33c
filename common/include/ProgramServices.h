// The machine-side pieces of a program's start-up that the server and the
// client share: the local database service, the single-instance lock, the
// autostart entry, the language prompt texts, and the stand-ins for the
// system version, elevation and window-message filter tests (nothing to do on
// this system: the calls succeed and say so in the debug output).
#ifndef PROGRAM_SERVICES_H
#define PROGRAM_SERVICES_H

#include <string>

#include "ChildProcess.h"   // ExecutableFolder

// 1: every supported system counts as "Windows 7 or later".
int IsWin7OrLater();
// 1 when the process runs as root.
int IsRunAsAdmin();
// Never relaunches: returns at once after a debug line.
void RestartAsAdministrator();
// Nothing to filter; returns 1.
int AllowWindowMessage(unsigned message, int allow);

// 1 when something accepts TCP connections at host:port within timeoutMs.
int DatabaseAnswers(const std::string &host, int port, int timeoutMs);
// Starts the private database through its script when it does not answer at
// host:port. script empty: scripts/db.sh found from the executable's folder
// upward. The script is asked for that port (DESKHUB_DB_PORT in its
// environment). Waits for the script to end (bounded).
void StartDatabaseService(const std::string &host, int port, const std::string &script);

// Takes the lock file "<name>.lock" in the data folder; 1 when this is the
// only instance (the lock is kept until the process ends), 0 when another
// holds it.
int TakeSingleInstanceLock(const std::string &dataFolder, const std::string &name);

// The XDG autostart entry of a program ($XDG_CONFIG_HOME/autostart/<program>.desktop).
std::string AutostartEntryPath(const std::string &program);
int AutostartEntryExists(const std::string &program);
// Writes the entry starting the executable at path (quoted for the Exec key).
int WriteAutostartEntry(const std::string &program, const std::string &path);
// 1 when the entry is gone afterwards (a missing one is no error).
int DeleteAutostartEntry(const std::string &program);

// The language text id with its English default, UTF-8.
std::string PromptText(const wchar_t *id, const wchar_t *def);

#endif
