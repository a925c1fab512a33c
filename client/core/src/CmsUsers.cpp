/*
 * Checks and changes the passwords of the client's own user accounts, which are rows read and
 * written through CMySQLConfig. Login and verification meet in CheckRow, which also replaces a
 * clear password by its hash once it has matched; the functions that set a password go through
 * StoreHash. The small rules on authority and new passwords at the end touch no database.
 */
#include "CmsUsers.h"

#include <string.h>

#include "CMySQLConfig.h"
#include "CPasswordHash.h"
#include "RowList.h"
#include "cv_common.h"

namespace clientcore {

namespace {

void CopyText(char *field, size_t size, const std::string &text)
{
    cv_strncpy(field, text.c_str(), size);
}

// Stores a hash in place of the row's password; 0 or -1.
int StoreHash(CMySQLConfig &db, int userId, ClientUserRow *row, const std::string &password)
{
    std::string hash = CPasswordHash::Hash(password);
    // A hash that does not fit the field with its terminator is refused, since a cut hash would no
    // longer match its password.
    if (hash.empty() || hash.size() >= sizeof row->MCmsPassword)
        return -1;
    CopyText(row->MCmsPassword, sizeof row->MCmsPassword, hash);
    return db.DBModifyCmsUserByID(userId, row);
}

bool CheckRow(CMySQLConfig &db, int userId, ClientUserRow *row, const std::string &password)
{
    PasswordCheck check = CPasswordHash::Check(row->MCmsPassword, password);
    if (check == PasswordCheck::Wrong)
        return false;
    // A failed rewrite is logged and the check still succeeds, because the password itself was
    // right; the next check can try again.
    if (check == PasswordCheck::RightClear && StoreHash(db, userId, row, password) != 0)
        cv_debug_print("the clear password of client user %d could not be rewritten as a hash", userId);
    return true;
}

} // namespace

LoginResult CheckCmsLogin(CMySQLConfig &db, const std::string &name, const std::string &password, ClientUserRow *row)
{
    RowList users;
    if (!users.list)
        return LoginResult::Failed;
    DBReadStatus status = DBReadStatus::Rows;
    db.DBGetAllCmsUserFromDB(users.list, nullptr, nullptr, &status);
    if (status == DBReadStatus::Failed)
        return LoginResult::Failed;
    for (ClientUserRow *user : users.RowPointers<ClientUserRow>()) {
        // The first row with this exact name decides: a wrong password there ends the search
        // without trying a later row of the same name.
        if (name != user->MCmsName)
            continue;
        if (!CheckRow(db, user->MUserID, user, password))
            return LoginResult::Refused;
        *row = *user;
        return LoginResult::Accepted;
    }
    return LoginResult::Refused;
}

bool VerifyCmsUserPassword(CMySQLConfig &db, int userId, const std::string &password)
{
    ClientUserRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetCmsUserByID(userId, &row) != 0)
        return false;
    row.MUserID = userId;
    return CheckRow(db, userId, &row, password);
}

// Reads the whole row first, since StoreHash writes the row back and its other fields must keep
// their values. An empty password is refused.
int SetCmsUserPassword(CMySQLConfig &db, int userId, const std::string &password)
{
    ClientUserRow row;
    memset(&row, 0, sizeof row);
    if (password.empty() || db.DBGetCmsUserByID(userId, &row) != 0)
        return -1;
    row.MUserID = userId;
    return StoreHash(db, userId, &row, password);
}

// Fills in rows whose password is empty and returns how many were stored. A row whose store fails
// is not counted; -1 means there was no list to go through.
int GiveDefaultPasswords(CMySQLConfig &db, const std::string &defaultPassword)
{
    RowList users;
    DBReadStatus status = DBReadStatus::Rows;
    if (!users.list)
        return -1;
    db.DBGetAllCmsUserFromDB(users.list, nullptr, nullptr, &status);
    if (status == DBReadStatus::Failed)
        return -1;
    int given = 0;
    for (ClientUserRow *user : users.RowPointers<ClientUserRow>())
        if (user->MCmsPassword[0] == '\0' && StoreHash(db, user->MUserID, user, defaultPassword) == 0)
            given++;
    return given;
}

bool IsDefaultPassword(const std::string &password, const std::string &defaultPassword)
{
    // An empty default matches nothing, not even an empty password.
    return !defaultPassword.empty() && password == defaultPassword;
}

int EnsureRestrictedAccount(CMySQLConfig &db)
{
    ClientUserRow row;
    memset(&row, 0, sizeof row);
    DBReadStatus status = DBReadStatus::Rows;
    if (db.DBGetCmsUserByAuthority(CMS_AUTHORITY_RESTRICTED, &row, &status) == 0)
        return 0;
    // A failed read must not pass for a missing account, or a second one could be added.
    if (status == DBReadStatus::Failed)
        return -1;
    memset(&row, 0, sizeof row);
    CopyText(row.MCmsName, sizeof row.MCmsName, "view");
    CopyText(row.MCmsPassword, sizeof row.MCmsPassword, PASSWORD_UNUSABLE);
    row.MAuthority = CMS_AUTHORITY_RESTRICTED;
    row.MViewNum = 4;
    return db.DBAddCmsUser(&row) == 0 ? 0 : -1;
}

bool CmsUserMayChange(int authority)
{
    return authority == CMS_AUTHORITY_ADMIN;
}

bool ServerAccountMayChange(int authority)
{
    return authority == 0 || authority == 1;
}

// The first broken rule decides, in this order. The length counts UTF-16 units, as QString::size
// does.
PasswordChangeError CheckPasswordChange(bool oldAsked, bool oldVerifies, const QString &newPassword,
                                        const QString &check)
{
    if (oldAsked && !oldVerifies)
        return PasswordChangeError::OldInvalid;
    if (newPassword.size() < PASSWORD_MIN_CHARS)
        return PasswordChangeError::TooShort;
    if (newPassword != check)
        return PasswordChangeError::Mismatch;
    return PasswordChangeError::None;
}

} // namespace clientcore
