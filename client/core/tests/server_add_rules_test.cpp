// The server dialog's field checks in their order, and the row a proven
// login stores: texts as typed (cut at whole characters), the enable box
// against the stored state.
#include <gtest/gtest.h>

#include <string.h>

#include "ServerAddRules.h"

using namespace clientcore;

namespace {

ServerFields Good()
{
    ServerFields f;
    f.address = "10.1.2.3";
    f.port = "33606";
    f.sqlPort = "23606";
    f.rtspPort = "43606";
    f.user = "admin";
    f.password = "pw";
    return f;
}

TEST(ServerAddRules, FieldsAreCheckedInOrder)
{
    struct Case {
        const char *what;
        void (*change)(ServerFields &);
        ServerFieldError error;
    } cases[] = {
        {"all given", [](ServerFields &) {}, ServerFieldError::None},
        {"no address", [](ServerFields &f) { f.address.clear(); }, ServerFieldError::Empty},
        {"no control port", [](ServerFields &f) { f.port.clear(); }, ServerFieldError::Empty},
        {"no user", [](ServerFields &f) { f.user.clear(); }, ServerFieldError::Empty},
        {"no password", [](ServerFields &f) { f.password.clear(); }, ServerFieldError::Empty},
        // The database and RTSP ports may be empty; they are only compared.
        {"no database port", [](ServerFields &f) { f.sqlPort.clear(); }, ServerFieldError::None},
        {"empty before range", [](ServerFields &f) { f.user.clear(); f.port = "0"; }, ServerFieldError::Empty},
        {"control port 0", [](ServerFields &f) { f.port = "0"; }, ServerFieldError::PortRange},
        {"control port 65536", [](ServerFields &f) { f.port = "65536"; }, ServerFieldError::PortRange},
        {"control port 65535", [](ServerFields &f) { f.port = "65535"; }, ServerFieldError::None},
        {"control = database", [](ServerFields &f) { f.sqlPort = "33606"; }, ServerFieldError::EqualPorts},
        {"control = RTSP", [](ServerFields &f) { f.rtspPort = "33606"; }, ServerFieldError::EqualPorts},
        {"database = RTSP", [](ServerFields &f) { f.rtspPort = "23606"; }, ServerFieldError::EqualPorts},
        {"both others empty", [](ServerFields &f) { f.sqlPort.clear(); f.rtspPort.clear(); }, ServerFieldError::EqualPorts},
    };
    for (const Case &c : cases) {
        ServerFields f = Good();
        c.change(f);
        EXPECT_EQ(CheckServerFields(f), c.error) << c.what;
    }
}

TEST(ServerAddRules, TheStoredRowTakesTheFieldsAndTheEnableBox)
{
    struct Case {
        bool stored;
        int storedStatus;
        bool enable;
        int status, changed;
    } cases[] = {
        {false, 0, true, 1, 1},    // a new server is enabled
        {true, 1, false, 0, 0},    // on line, box cleared: disabled now
        {true, -1, false, 0, 0},   // off line, box cleared
        {true, 0, true, 1, 1},     // disabled, box ticked: enabled now
        {true, 1, true, 1, -1},
        {true, -1, true, -1, -1},
        {true, 0, false, 0, -1},
    };
    for (const Case &c : cases) {
        NvrRow stored;
        memset(&stored, 0, sizeof stored);
        stored.MNvrID = 7;
        stored.MAuthority = 2;
        stored.MStatus = c.storedStatus;
        ServerFields f = Good();
        f.enable = c.enable;
        f.password = "'\"@:/#?%\\ x";
        int changed = 99;
        NvrRow row = MakeServerRow(f, c.stored ? &stored : nullptr, &changed);
        EXPECT_EQ(row.MStatus, c.status);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(row.MNvrID, c.stored ? 7 : 0);
        EXPECT_EQ(row.MAuthority, c.stored ? 2 : 0);
        EXPECT_STREQ(row.MNvrPassword, "'\"@:/#?%\\ x"); // as typed, never escaped here
        EXPECT_EQ(row.MNvrPort, 33606);
        EXPECT_EQ(row.MSqlPort, 23606);
        EXPECT_EQ(row.MRtspPort, 43606);
    }
    // A name longer than the column is cut before a whole character.
    ServerFields f = Good();
    f.name = std::string(254, 'a') + "\xE7\x9B\x91";
    NvrRow row = MakeServerRow(f, nullptr, nullptr);
    EXPECT_EQ(strlen(row.MNvrName), 254u);
}

} // namespace
