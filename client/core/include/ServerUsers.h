// The rules of the server user pages: which of a server's users the client's
// account there sees and may delete, what the editor offers, and the checks
// of a saved user. Server authorities: 0 administrator, 1 operator, 2 viewer;
// a larger number is a lower rank.
#ifndef CLIENTCORE_SERVERUSERS_H
#define CLIENTCORE_SERVERUSERS_H

#include <set>
#include <string>
#include <vector>

#include <QString>

#include "DBRecords.h"

namespace clientcore {

#define SERVER_USER_LIMIT 20
#define SERVER_USER_NAME_MAX_CHARS 64
#define SERVER_USER_PASSWORD_MAX_CHARS 32
#define SERVER_AUTHORITY_ADMIN 0
#define SERVER_AUTHORITY_OPERATOR 1
#define SERVER_AUTHORITY_VIEWER 2

// The account the client uses on the server (its MNvrUser row).
struct ServerAccount {
    int id = -1;
    int authority = SERVER_AUTHORITY_VIEWER;
};

class CMySQLConfig;

// The client's account on a server: the server's row in the local database
// (row) names the account (MNvrUser), whose row on the server gives its id
// and authority. False when either row cannot be read.
bool ReadServerAccount(CMySQLConfig &local, CMySQLConfig &server, int serverId, ServerAccount *account,
                       NvrRow *row);

// A user is listed when it ranks below the account, or is the account itself.
bool IsServerUserShown(const ServerAccount &account, const UserInfo &user);
// A user may be deleted when it ranks below the account and is not it.
bool IsServerUserDeletable(const ServerAccount &account, const UserInfo &user);
// Another user may be added while the server has fewer than the limit.
bool MayAddServerUser(int userCount);
// The type text id and English text of an authority ("View" in the list).
const wchar_t *ServerAuthorityTextId(int authority);
const wchar_t *ServerAuthorityText(int authority, bool inList);

// What the editor's type combo offers.
struct EditorTypes {
    std::vector<int> authorities;   // the entries, in order
    bool enabled = true;
    bool nameLocked = false;        // an administrator editing an administrator
};
// Adding: an administrator offers operator and viewer, an operator viewer
// only (disabled). editedAuthority is not used then.
EditorTypes ServerEditorTypes(int accountAuthority, bool adding, int editedAuthority);
// Editing a user of lower rank needs no old password.
bool ServerEditorAsksOldPassword(int accountAuthority, int editedAuthority);
// The camera tree is usable for an administrator, for every type but the first.
bool ServerEditorCamerasEnabled(int accountAuthority, int chosenEntry);

// Camera ids of MIPCIDList ("11;12"): numbers only, empty parts skipped.
std::set<int> ParseCameraIdList(const char *list);
std::string JoinCameraIdList(const std::vector<int> &ids);
// A viewer's camera is ticked when its list holds it; every other type has
// every camera.
bool IsCameraTicked(int userAuthority, const std::set<int> &list, int cameraId);

// The editor's checks, in the order it makes them.
enum class ServerUserError {
    None,
    MissingInput,       // 600122 (caption 600121)
    NameExists,         // 600124
    PasswordTooShort,   // 900144
    OldInvalid,         // 600129
    Mismatch,           // 600123
};
struct ServerUserForm {
    bool adding = true;
    QString name;
    QString originalName;   // editing: the name the user had
    QString oldPassword;
    QString newPassword;
    QString confirm;
    bool oldAsked = false;
    QString storedPassword; // editing: the user's password on the server
};
// nameTaken tells whether a user of that name exists on the server; it is
// asked only when adding or renaming.
template <class NameTaken>
ServerUserError CheckServerUserForm(const ServerUserForm &f, NameTaken nameTaken)
{
    if (f.name.trimmed().isEmpty() || f.newPassword.isEmpty() || f.confirm.isEmpty())
        return ServerUserError::MissingInput;
    if ((f.adding || f.name != f.originalName) && nameTaken(f.name))
        return ServerUserError::NameExists;
    if (f.newPassword.size() < 6)
        return ServerUserError::PasswordTooShort;
    if (!f.adding && f.oldAsked && f.oldPassword != f.storedPassword)
        return ServerUserError::OldInvalid;
    if (f.newPassword != f.confirm)
        return ServerUserError::Mismatch;
    return ServerUserError::None;
}

} // namespace clientcore

#endif
