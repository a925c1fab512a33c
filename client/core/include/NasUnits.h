// The network storage dialogs' rules without their windows: the checks of a
// unit before it is sent, the request 82 of each operation, the texts of the
// answers 150-154, the free letters of answer 175, and the wait for the
// answers of a delete.
//
// Texts are UTF-8 throughout ("ANSI" is UTF-8 here); the server's unit names
// are kept as it reports them.
#ifndef CLIENTCORE_NASUNITS_H
#define CLIENTCORE_NASUNITS_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "ClientProtocol.h"
#include "DBRecords.h"

namespace clientcore {

enum NasOperation { NAS_OP_ADD = 0, NAS_OP_MODIFY = 1, NAS_OP_DELETE = 2, NAS_OP_MAP = 3, NAS_OP_UNMAP = 4 };

// A prompt text: its id in the language file and its built-in English text.
struct NasText {
    const wchar_t *id;
    const wchar_t *text;
};

// Looks a prompt text up (the window side passes the language file's).
using NasPrompt = std::function<QString(const wchar_t *id, const wchar_t *def)>;

// The text of a non-zero result (150012 "Unknown error!" for any unlisted one).
NasText NasResultText(int result);
// The main text of an answer: the success text of its code for result 0
// (none for 152), else the result's text.
NasText NasAnswerText(int code, int result);
// What an answer shows: for result 0 the success text of its code (150, 151,
// 153, 154; an empty text for 152, whose success the list says itself),
// otherwise the result's text, a line break, "Error code:" and the number.
QString NasAnswerMessage(int code, int result, const NasPrompt &prompt);

// A unit as the dialog holds it.
struct NasUnitInput {
    std::string unit;
    std::string path;
    std::string user;
    std::string password;
};

enum class NasUnitError {
    None,
    UserBlank,   // 150027
    PathBlank,   // 150001
    PathForm,    // neither \\host\share... nor //host/share...
    TooLong,     // a text longer than its field of 255 bytes
};

struct NasUnitCheck {
    NasUnitError error = NasUnitError::None;
    // The field the error is about: "user", "path", "unit" or "password".
    std::string field;
};

// Trims the four texts of leading and trailing blanks (in place), then checks
// them in the dialog's order: the user, the path and its form, then whether
// every text fits its field (never cut: a longer one is refused by name).
// The password may be empty.
NasUnitCheck CheckNasUnit(NasUnitInput *input);
// The message of a refused check ("" for None).
QString NasUnitCheckMessage(const NasUnitCheck &check, const NasPrompt &prompt);

// True for \\host\share... and //host/share... (a host and a share, each of
// at least one character).
bool IsNasSharePath(const std::string &path);

// The request of an operation with the fields it fills: add and modify the
// four texts (modify also the id), delete and unmap the id and the unit, map
// the id and the four texts of the stored row. MMapped and the flag stay 0.
Datagram BuildNasRequest(int operation, int nasId, const NasUnitInput &unit);
inline NasUnitInput NasInputOf(const NasMapInfo &row)
{
    return {row.MUnit, row.MMapPath, row.MMapUserName, row.MMapPassword};
}

// The letters offered for a new unit: "Z:" down to "A:" but those the server
// reports in use (the first two characters of each of its drive roots, any
// letter case); an empty list offers all 26.
std::vector<std::string> FreeDriveLetters(const LogicalDrivesAnswer &answer);

// Whether a unit is one of the server's record drives (whole texts, any case).
bool IsRecordDrive(const std::string &unit, const std::vector<std::string> &recordDrives);

// The deletes sent and not yet answered, on an injected clock: each answer
// 152 takes one; without an answer for 10 s from the last request the wait
// expires once, and the list is read again.
class NasDeleteWait {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kAnswerLost{10000};

    void Sent(std::chrono::steady_clock::time_point now);
    // An answer 152: true when a delete was waiting for it.
    bool Answered();
    // True once when deletes wait past their time; they are forgotten then.
    bool Expired(std::chrono::steady_clock::time_point now);
    int Waiting() const { return m_nWaiting; }

private:
    int m_nWaiting = 0;
    std::chrono::steady_clock::time_point m_Deadline{};
};

} // namespace clientcore

#endif
