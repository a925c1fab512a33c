// The client's own users (the local qmuser): login, password checks and
// changes, the default password of users without one, and the two rights.
// Authorities: 0 administrator, 1 restricted. Passwords are passed as typed
// (UTF-8, not escaped: the statements escape).
#ifndef CLIENTCORE_CMSUSERS_H
#define CLIENTCORE_CMSUSERS_H

#include <string>

#include <QString>

#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

// One limit for every password edit of the client (login, lock, change).
#define CMS_PASSWORD_MAX_CHARS 32
#define CMS_LOGIN_NAME_MAX_CHARS 16
#define PASSWORD_MIN_CHARS 6
#define CMS_AUTHORITY_ADMIN 0
#define CMS_AUTHORITY_RESTRICTED 1

enum class LoginResult {
    Accepted,
    Refused,     // no such user, or the password does not verify
    Failed,      // the user table could not be read
};

// Looks the user up by its exact name and checks the password. A row that
// still holds clear text is rewritten with a hash. row receives the user.
LoginResult CheckCmsLogin(CMySQLConfig &db, const std::string &name, const std::string &password, ClientUserRow *row);
// Checks a password against one user's row (the lock dialog, the old password
// of a change); true when it verifies.
bool VerifyCmsUserPassword(CMySQLConfig &db, int userId, const std::string &password);
// Stores the hash of password for the user; 0 or -1.
int SetCmsUserPassword(CMySQLConfig &db, int userId, const std::string &password);
// At start: every user with an empty password gets the default one, hashed.
// The number of users given it, or -1 when the users cannot be read.
int GiveDefaultPasswords(CMySQLConfig &db, const std::string &defaultPassword);
// True when the password is the shared default one: its user must change it.
bool IsDefaultPassword(const std::string &password, const std::string &defaultPassword);
// The change-password dialog's opening: when no restricted user exists, the
// account "view" is made without a usable password. 0, or -1.
int EnsureRestrictedAccount(CMySQLConfig &db);

// Whether the logged-in client user may change configuration (only an
// administrator: any other value, also one no dialog writes, is refused).
bool CmsUserMayChange(int authority);
// Whether the client's account on a server may change anything there (an
// administrator or an operator).
bool ServerAccountMayChange(int authority);

// The checks of a new password, in the order the dialogs make them.
enum class PasswordChangeError {
    None,
    OldInvalid,   // 700003
    TooShort,     // 900144
    Mismatch,     // 700004
};
// oldAsked false: the old password is not asked for this account.
PasswordChangeError CheckPasswordChange(bool oldAsked, bool oldVerifies, const QString &newPassword,
                                        const QString &check);

} // namespace clientcore

#endif
