/*
 * Decides which of a server's users an account may see, add, edit or delete, and what the user
 * editor offers. ReadServerAccount supplies the account's id and authority, against which the
 * other rules compare. A larger authority number ranks lower, so an account manages users whose
 * number is greater than its own. Camera rights travel as id lists in text form, which
 * ParseCameraIdList and JoinCameraIdList convert.
 */
#include "ServerUsers.h"

#include <stdlib.h>
#include <string.h>

#include "CMySQLConfig.h"

namespace clientcore {

// The local database gives the server's row with its user name, and the server's own database
// gives that user's id and authority. account is set only on success, while row is cleared first
// and may be filled even when the result is false.
bool ReadServerAccount(CMySQLConfig &local, CMySQLConfig &server, int serverId, ServerAccount *account,
                       NvrRow *row)
{
    memset(row, 0, sizeof *row);
    if (local.DBGetNvrInfoByNvrID(serverId, row) != 0)
        return false;
    UserInfo user;
    memset(&user, 0, sizeof user);
    if (server.DBGetUserByName(row->MNvrUser, &user) != 0)
        return false;
    account->id = user.MUserID;
    account->authority = user.MAuthority;
    return true;
}

// An account with authority 2 sees users from 3 upwards and itself, but no other user with 2.
bool IsServerUserShown(const ServerAccount &account, const UserInfo &user)
{
    return user.MAuthority > account.authority || user.MUserID == account.id;
}

bool IsServerUserDeletable(const ServerAccount &account, const UserInfo &user)
{
    // The id test keeps an account from deleting itself even if its authority has changed since it
    // was read.
    return user.MAuthority > account.authority && user.MUserID != account.id;
}

bool MayAddServerUser(int userCount)
{
    return userCount >= 0 && userCount < SERVER_USER_LIMIT;
}

const wchar_t *ServerAuthorityTextId(int authority)
{
    switch (authority) {
    case SERVER_AUTHORITY_ADMIN:
        return L"600100";
    case SERVER_AUTHORITY_OPERATOR:
        return L"600101";
    default:
        return L"600102";
    }
}

const wchar_t *ServerAuthorityText(int authority, bool inList)
{
    switch (authority) {
    case SERVER_AUTHORITY_ADMIN:
        return L"Administrator";
    case SERVER_AUTHORITY_OPERATOR:
        return L"Operator";
    default:
        return inList ? L"View" : L"Viewer";
    }
}

// An administrator chooses between operator and viewer; other accounts get one fixed entry with
// the choice disabled. The administrator entry is offered only when one administrator edits
// another or itself, and then the name is locked too.
EditorTypes ServerEditorTypes(int accountAuthority, bool adding, int editedAuthority)
{
    EditorTypes t;
    if (adding) {
        if (accountAuthority == SERVER_AUTHORITY_ADMIN) {
            t.authorities = {SERVER_AUTHORITY_OPERATOR, SERVER_AUTHORITY_VIEWER};
        } else {
            t.authorities = {SERVER_AUTHORITY_VIEWER};
            t.enabled = false;
        }
        return t;
    }
    if (accountAuthority == SERVER_AUTHORITY_ADMIN && editedAuthority == SERVER_AUTHORITY_ADMIN) {
        t.authorities = {SERVER_AUTHORITY_ADMIN};
        t.enabled = false;
        t.nameLocked = true;
    } else if (accountAuthority == SERVER_AUTHORITY_ADMIN) {
        t.authorities = {SERVER_AUTHORITY_OPERATOR, SERVER_AUTHORITY_VIEWER};
    } else {
        t.authorities = {editedAuthority == SERVER_AUTHORITY_OPERATOR ? SERVER_AUTHORITY_OPERATOR
                                                                      : SERVER_AUTHORITY_VIEWER};
        t.enabled = false;
    }
    return t;
}

// True for users of equal or higher rank, which includes the account itself.
bool ServerEditorAsksOldPassword(int accountAuthority, int editedAuthority)
{
    return editedAuthority <= accountAuthority;
}

bool ServerEditorCamerasEnabled(int accountAuthority, int chosenEntry)
{
    // Entry 0 is the operator in the two-entry list from ServerEditorTypes, so the cameras open
    // only for the viewer entry after it.
    return accountAuthority == SERVER_AUTHORITY_ADMIN && chosenEntry > 0;
}

std::set<int> ParseCameraIdList(const char *list)
{
    std::set<int> ids;
    if (!list)
        return ids;
    const char *p = list;
    while (*p) {
        const char *end = strchr(p, ';');
        std::string part(p, end ? (size_t)(end - p) : strlen(p));
        char *stop = nullptr;
        long n = strtol(part.c_str(), &stop, 10);
        // A piece counts only if strtol consumed it to the end: "3;x;5;" gives 3 and 5.
        if (!part.empty() && stop && *stop == '\0')
            ids.insert((int)n);
        if (!end)
            break;
        p = end + 1;
    }
    return ids;
}

std::string JoinCameraIdList(const std::vector<int> &ids)
{
    std::string text;
    for (int id : ids) {
        if (!text.empty())
            text += ';';
        text += std::to_string(id);
    }
    return text;
}

// The list restricts viewers only; for other authorities the camera is ticked whatever the list
// holds.
bool IsCameraTicked(int userAuthority, const std::set<int> &list, int cameraId)
{
    return userAuthority != SERVER_AUTHORITY_VIEWER || list.count(cameraId) != 0;
}

} // namespace clientcore
