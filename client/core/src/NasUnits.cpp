/*
 * Holds the client's rules for network storage units: checking the user's input, building the
 * request, wording the server's answer and finding free drive letters. Input passes through
 * CheckNasUnit, which trims it in place, before BuildNasRequest copies it into fixed fields. An
 * answer's code and result become a text id with an English text, which the caller's prompt
 * function turns into the message shown. NasDeleteWait separately tracks delete requests that
 * still lack an answer.
 */
#include "NasUnits.h"

#include <ctype.h>
#include <string.h>

#include <set>

namespace clientcore {

namespace {

// Every text field of request 82 and of qmnetstorage holds 255 bytes and a zero.
const size_t kFieldBytes = 255;

struct ResultEntry {
    int result;
    NasText text;
};

// Searched from top to bottom by result, so each number should appear once; a number not listed
// gets the unknown error text.
const ResultEntry kResults[] = {
    {5, {L"150007", L"Access is denied!"}},
    {53, {L"150022", L"The network path was not found!"}},
    {85, {L"150008", L"The local driver name is already in use!"}},
    {86, {L"150023", L"The specified network password is not correct!"}},
    {487, {L"150009", L"Attempt to access invalid address!"}},
    {1200, {L"150024", L"The specified driver name is invalid!"}},
    {1219, {L"150020", L"The connection is conflict, the connection already exists or the disk has been opened, "
                       L"please close it first!"}},
    {1222, {L"150010", L"The network is not present or not started!"}},
    {1326, {L"150011", L"Logon failure: unknown user name or bad password!"}},
};

// Strips spaces and tabs at both ends only; a text of nothing else becomes empty, which the blank
// checks rely on.
std::string Trimmed(const std::string &s)
{
    size_t from = 0, to = s.size();
    while (from < to && (s[from] == ' ' || s[from] == '\t'))
        from++;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t'))
        to--;
    return s.substr(from, to - from);
}

// The field needs room for 256 bytes: n is at most 255, and the zero goes at field[n].
void Fill(char *field, const std::string &text)
{
    // The checks refused anything longer; a stored row is no longer either.
    size_t n = text.size() < kFieldBytes ? text.size() : kFieldBytes;
    memcpy(field, text.data(), n);
    field[n] = 0;
}

} // namespace

NasText NasResultText(int result)
{
    for (const ResultEntry &e : kResults)
        if (e.result == result)
            return e.text;
    return {L"150012", L"Unknown error!"};
}

// A nonzero result outranks the code, so a failed add gets its error text and not the success
// text. A code not listed here gives two empty strings.
NasText NasAnswerText(int code, int result)
{
    if (result != 0)
        return NasResultText(result);
    switch (code) {
    case SRV_ADD_NAS_DONE:
        return {L"150006", L"The network storage was added successfully!"};
    case SRV_MODIFY_NAS_DONE:
        return {L"150013", L"The network storage was edited successfully!"};
    case SRV_MAPPED_NAS_DONE:
        return {L"150016", L"The network unit was mapped successfully!"};
    case SRV_UNMAPPED_NAS_DONE:
        return {L"150017", L"The network unit was unmapped successfully!"};
    default:
        return {L"", L""};
    }
}

QString NasAnswerMessage(int code, int result, const NasPrompt &prompt)
{
    NasText t = NasAnswerText(code, result);
    // An empty id means there is nothing to tell the user, so prompt is not called and the message
    // is empty.
    if (result == 0)
        return *t.id ? prompt(t.id, t.text) : QString();
    // Joined, not formatted: a translated text may hold a '%'.
    return prompt(t.id, t.text) + "\n" + prompt(L"150005", L"Error code:") + QString::number(result);
}

// Accepts two equal separators, a host, the same separator again and a share. For "//nas/video"
// hostEnd is 5 and path[6] is 'v', so it passes; "//nas/" and "//nas//video" fail, as does a path
// that mixes both kinds of slash.
bool IsNasSharePath(const std::string &path)
{
    // The shortest valid form, "//h/s", has five characters; this also makes the reads of path[0]
    // and path[1] below valid.
    if (path.size() < 5)
        return false;
    char sep = path[0];
    if ((sep != '\\' && sep != '/') || path[1] != sep)
        return false;
    // The search starts after the two leading separators, so a hit at 2 means that the host is
    // empty.
    size_t hostEnd = path.find(sep, 2);
    if (hostEnd == std::string::npos || hostEnd == 2)
        return false;
    // A share name of at least one character right after the host.
    return hostEnd + 1 < path.size() && path[hostEnd + 1] != sep;
}

// Changes the caller's input by trimming it, and reports only the first problem found, in the
// order user, path, path form, length. A blank unit or password is accepted.
NasUnitCheck CheckNasUnit(NasUnitInput *in)
{
    in->unit = Trimmed(in->unit);
    in->path = Trimmed(in->path);
    in->user = Trimmed(in->user);
    in->password = Trimmed(in->password);
    NasUnitCheck c;
    if (in->user.empty()) {
        c.error = NasUnitError::UserBlank;
        c.field = "user";
    } else if (in->path.empty()) {
        c.error = NasUnitError::PathBlank;
        c.field = "path";
    } else if (!IsNasSharePath(in->path)) {
        c.error = NasUnitError::PathForm;
        c.field = "path";
    } else {
        const std::pair<const char *, const std::string *> fields[] = {
            {"unit", &in->unit}, {"path", &in->path}, {"user", &in->user}, {"password", &in->password}};
        // Lengths are counted in bytes, not characters: 255 bytes pass and 256 fail, matching what
        // Fill can store whole.
        for (const auto &f : fields)
            if (f.second->size() > kFieldBytes) {
                c.error = NasUnitError::TooLong;
                c.field = f.first;
                break;
            }
    }
    return c;
}

QString NasUnitCheckMessage(const NasUnitCheck &check, const NasPrompt &prompt)
{
    switch (check.error) {
    case NasUnitError::UserBlank:
        return prompt(L"150027", L"The user for Authentication can not be blank!");
    case NasUnitError::PathBlank:
        return prompt(L"150001", L"The access path can not be blank!");
    case NasUnitError::PathForm:
        return QString("The access path must be \\\\host\\share or //host/share!");
    case NasUnitError::TooLong: {
        // The check names the field by a short key; whatever is not unit, path or user is labelled
        // as the password.
        const char *name = check.field == "unit"   ? "Device Name"
                           : check.field == "path" ? "Access Path"
                           : check.field == "user" ? "User for Authentication"
                                                   : "Password for Authentication";
        return QString("%1 is too long: at most %2 bytes.").arg(name).arg((int)kFieldBytes);
    }
    default:
        return QString();
    }
}

Datagram BuildNasRequest(int operation, int nasId, const NasUnitInput &unit)
{
    NasMapPayload r;
    // Clears the whole payload, so fields that an operation does not fill are sent as zeros and
    // not as leftover memory.
    memset(&r, 0, sizeof r);
    r.nOperation = operation;
    // An add has no row yet, so its id is 0 whatever the caller passes.
    r.nNasID = operation == NAS_OP_ADD ? 0 : nasId;
    Fill(r.szUnit, unit.unit);
    // Path, user and password go out only with add, modify and map; other operations carry just
    // the id and the unit.
    if (operation == NAS_OP_ADD || operation == NAS_OP_MODIFY || operation == NAS_OP_MAP) {
        Fill(r.szMapPath, unit.path);
        Fill(r.szMapUserName, unit.user);
        Fill(r.szMapPassword, unit.password);
    }
    return EncodeNasMap(r);
}

// Collects the letters in use from the server's drive roots and returns the rest. Roots "C:\" and
// "D:\" start at indexes 0 and 4, and the empty root at 8 ends the walk; the result runs from "Z:"
// down to "A:" without those two.
std::vector<std::string> FreeDriveLetters(const LogicalDrivesAnswer &a)
{
    std::set<char> used;
    int at = 0;
    // Zero-terminated roots up to the empty one; the decoder keeps the last
    // character zero, so the walk always ends inside the array.
    while (at < DRIVE_LIST_CHARS && a.drives[at] != 0) {
        char16_t letter = a.drives[at];
        // The range test comes first because toupper and the cast to char are meant only for plain
        // ASCII letters here.
        if (letter < 0x80 && at + 1 < DRIVE_LIST_CHARS && a.drives[at + 1] == u':')
            used.insert((char)toupper((int)letter));
        while (at < DRIVE_LIST_CHARS && a.drives[at] != 0)
            at++;
        at++;
    }
    std::vector<std::string> out;
    for (char l = 'Z'; l >= 'A'; l--)
        if (!used.count(l))
            out.push_back(std::string(1, l) + ":");
    return out;
}

// Compares whole names without regard to case, so "d:" matches "D:" but not "D:\".
bool IsRecordDrive(const std::string &unit, const std::vector<std::string> &recordDrives)
{
    for (const std::string &d : recordDrives)
        if (d.size() == unit.size() && strncasecmp(d.c_str(), unit.c_str(), d.size()) == 0)
            return true;
    return false;
}

// One deadline serves all waiting requests, and each new request moves it later for the earlier
// ones too.
void NasDeleteWait::Sent(std::chrono::steady_clock::time_point now)
{
    m_nWaiting++;
    m_Deadline = now + kAnswerLost;
}

// Returns false for an answer nobody waits for, such as one that arrives after Expired has cleared
// the count.
bool NasDeleteWait::Answered()
{
    if (m_nWaiting == 0)
        return false;
    m_nWaiting--;
    return true;
}

// Gives up on all waiting requests together and returns true once per timeout, since the count is
// then 0. Reaching the deadline exactly already counts as expired.
bool NasDeleteWait::Expired(std::chrono::steady_clock::time_point now)
{
    if (m_nWaiting == 0 || now < m_Deadline)
        return false;
    m_nWaiting = 0;
    return true;
}

} // namespace clientcore
