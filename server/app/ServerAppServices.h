// The machine-side pieces of the server program's start-up: the local
// database service, the single-instance lock, the autostart entry and the
// message boxes (logged when there is no display).
#ifndef SERVER_APP_SERVICES_H
#define SERVER_APP_SERVICES_H

#include <string>

#include <QIcon>

#include "ChildProcess.h"   // ExecutableFolder

// 1 when something accepts TCP connections at host:port within timeoutMs.
int DatabaseAnswers(const std::string &host, int port, int timeoutMs);
// Starts the private database through its script when it does not answer.
// The script is the setting DESKHUB_DB_SCRIPT, else scripts/db.sh found from
// the executable's folder upward. Waits for the script to end (bounded).
void RepairAndStartServices();

// Takes the lock file in the data folder, with this process's pid in it; 1
// when this is the only instance (the lock is kept until the process ends),
// 0 when another holds it. The watchdog restarts the server when it falls free.
int TakeSingleInstanceLock(const std::string &dataFolder);

// The XDG autostart entry of the program ($XDG_CONFIG_HOME/autostart/deskhub.desktop).
std::string AutostartEntryPath();
int AutostartEntryExists();
int WriteAutostartEntry(const std::string &program);
int DeleteAutostartEntry();

// Shows an information box on the UI thread; under the offscreen platform, or
// from another thread without a loop to post to, the text goes to the log and
// the program goes on as if OK was pressed.
void ShowInfoBox(const std::string &text, const std::string &caption);
// The language text id with its English default, UTF-8.
std::string PromptText(const wchar_t *id, const wchar_t *def);

// The program's icon (window, tray and about box), drawn here: the program
// ships no image files.
QIcon ProgramIcon();

#endif
