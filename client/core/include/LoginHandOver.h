// The automatic login after a restart by the client's watchdog: the client is
// started with two arguments, each behind one flag character, the user name
// and the path of a hand-over file that holds the password. The file must be
// the user's own regular file, readable by nobody else (0600); it is read once
// and deleted, so the password is never on a command line. Anything else
// falls back to the login dialog.
#ifndef CLIENTCORE_LOGINHANDOVER_H
#define CLIENTCORE_LOGINHANDOVER_H

#include <string>

namespace clientcore {

// Writes password into a new 0600 file in folder (the client's data folder)
// for the next start; its path, or "" when it cannot be written.
std::string WriteLoginHandOver(const std::string &folder, const std::string &password);
// Reads and deletes the file; false (and the file left alone) when it is not
// a private regular file of this user or is too large to be a password.
bool ReadLoginHandOver(const std::string &path, std::string *password);
// The automatic login of a command line: with at least two arguments, the
// first without its flag character is the name and the second names the
// hand-over file. False when there is no automatic login.
bool TakeAutoLoginArguments(int argc, char **argv, std::string *name, std::string *password);

} // namespace clientcore

#endif
