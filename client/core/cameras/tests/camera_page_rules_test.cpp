// The camera pages' field checks, the refused name signs, the model rule of
// Video Setting and the rows an add and a modify write, for both pages.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "CameraPageRules.h"

using namespace clientcore;

namespace {

// The baseline passes the checks for both kinds, so a case that changes one field shows the effect
// of that field alone.
CameraFields Valid()
{
    CameraFields f;
    f.name = "door";
    f.address = "10.0.0.7";
    f.portText = "80";
    f.user = "admin";
    f.password = "pw";
    return f;
}

// Runs CheckCameraFields over a table of single changes. The row that clears both name and address
// pins the order: the name is reported first. The limits differ by kind: a memo of 129 characters
// is refused for the own kind, while the ONVIF kind takes 255.
TEST(CameraFieldChecks, RefusalsInTheirOrder)
{
    const std::string cjk = "\xe6\x91\x84";   // one character, three bytes
    struct Case {
        const char *what;
        CameraPageKind kind;
        // Lambdas without captures convert to this plain function pointer, which keeps the table a
        // simple array.
        void (*change)(CameraFields &);
        CameraFieldError error;
        const char *field;
    } cases[] = {
        {"valid", CAMERA_KIND_OWN, [](CameraFields &) {}, CameraFieldError::None, ""},
        {"name empty", CAMERA_KIND_OWN, [](CameraFields &f) { f.name.clear(); }, CameraFieldError::NameEmpty, ""},
        {"name empty before the address", CAMERA_KIND_ONVIF, [](CameraFields &f) { f.name.clear(), f.address.clear(); },
         CameraFieldError::NameEmpty, ""},
        {"underscore", CAMERA_KIND_OWN, [](CameraFields &f) { f.name = "a_b"; }, CameraFieldError::NameSigns, ""},
        {"plus", CAMERA_KIND_ONVIF, [](CameraFields &f) { f.name = "a+b"; }, CameraFieldError::NameSigns, ""},
        {"backslash", CAMERA_KIND_OWN, [](CameraFields &f) { f.name = "a\\b"; }, CameraFieldError::NameSigns, ""},
        {"colon passes here", CAMERA_KIND_OWN, [](CameraFields &f) { f.name = "a:b"; }, CameraFieldError::None, ""},
        {"no address", CAMERA_KIND_OWN, [](CameraFields &f) { f.address.clear(); }, CameraFieldError::Required, ""},
        {"no password", CAMERA_KIND_ONVIF, [](CameraFields &f) { f.password.clear(); }, CameraFieldError::Required,
         ""},
        {"port 0", CAMERA_KIND_OWN, [](CameraFields &f) { f.portText = "0"; }, CameraFieldError::Port, ""},
        {"port 70000", CAMERA_KIND_OWN, [](CameraFields &f) { f.portText = "70000"; }, CameraFieldError::Port, ""},
        {"port letters", CAMERA_KIND_ONVIF, [](CameraFields &f) { f.portText = "http"; }, CameraFieldError::Port, ""},
        {"port 65535", CAMERA_KIND_ONVIF, [](CameraFields &f) { f.portText = "65535"; }, CameraFieldError::None, ""},
        // The ONVIF memo may be 256 characters, its column 255.
        {"memo past its column", CAMERA_KIND_ONVIF, [](CameraFields &f) { f.memo.assign(256, 'm'); },
         CameraFieldError::TooLong, "MRemarks"},
        {"memo at its column", CAMERA_KIND_ONVIF, [](CameraFields &f) { f.memo.assign(255, 'm'); },
         CameraFieldError::None, ""},
        {"own memo past its limit", CAMERA_KIND_OWN, [](CameraFields &f) { f.memo.assign(129, 'm'); },
         CameraFieldError::TooLong, "MRemarks"},
        {"own name past its limit", CAMERA_KIND_OWN, [](CameraFields &f) { f.name.assign(17, 'n'); },
         CameraFieldError::TooLong, "MIPCName"},
        {"onvif name at its limit", CAMERA_KIND_ONVIF, [](CameraFields &f) { f.name.assign(30, 'n'); },
         CameraFieldError::None, ""},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so no change leaks into the next one.
        CameraFields f = Valid();
        c.change(f);
        CameraFieldCheck r = CheckCameraFields(CameraTraitsOf(c.kind), f);
        EXPECT_EQ(c.error, r.error) << c.what;
        // Compared as text, so the check has to return an empty string and not null when it names
        // no field. In this table only TooLong names one.
        EXPECT_STREQ(c.field, r.field) << c.what;
    }
    // Characters count against the limit, bytes against the column: 85
    // three-byte characters fit the ONVIF memo's limit but not its column.
    CameraFields f = Valid();
    // 85 times 3 is 255 bytes, which just fills the column and still passes.
    for (int i = 0; i < 85; i++)
        f.memo += cjk;
    EXPECT_EQ(CameraFieldError::None, CheckCameraFields(CameraTraitsOf(CAMERA_KIND_ONVIF), f).error);
    // The 86th character makes 258 bytes. At 86 characters the count is far below 256, so only the
    // byte check can refuse it.
    f.memo += cjk;
    EXPECT_EQ(CameraFieldError::TooLong, CheckCameraFields(CameraTraitsOf(CAMERA_KIND_ONVIF), f).error);
}

// CameraNameRefused is a separate, later rule than CheckCameraFields: the colon in "a:b" passes
// there and is refused here.
TEST(CameraNames, NineSignsRefusedAtWrite)
{
    for (const char *name : {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"})
        EXPECT_TRUE(CameraNameRefused(name)) << name;
    // Spaces, apostrophes and bytes above ASCII have to pass; the accented letter is two UTF-8
    // bytes.
    for (const char *name : {"door", "gate 2", "caf\xc3\xa9", "it's"})
        EXPECT_FALSE(CameraNameRefused(name)) << name;
}

// The number has to follow "RE-Z" directly and be above 0: "RE-Z0", "RE-Z" and "RE-ZAB61X" fail,
// while text after the number does no harm. Null has to be accepted as input and give false.
TEST(CameraModels, VideoSettingForTheMakersModels)
{
    const struct {
        const char *model;
        bool has;
    } cases[] = {{"RE-Z61A-ONVIF", true}, {"RE-Z1", true}, {"RE-Z0", false}, {"RE-Z", false},
                 {"RE-ZAB61X", false},    {"ACME-2", false}, {"", false},  {nullptr, false}};
    for (const auto &c : cases)
        EXPECT_EQ(c.has, CameraModelHasVideoSetting(c.model)) << (c.model ? c.model : "null");
}

// Follows one set of typed fields through the check request, the added row and the modified row,
// for both kinds. For a modify it pins which columns come from the stored row, from the fields or
// from the answer.
TEST(CameraPageRows, AddAndModifyByKind)
{
    CameraFields f = Valid();
    f.company = "typed";
    f.memo = "memo";
    f.enable = 0;
    f.protocol = 1;
    f.streamType = 1;
    // The request and the answer share one struct: the request carries the address and port, with
    // the status and model still zero or empty.
    OnvifCheckInfo answer = MakeCameraCheckRequest("10.0.0.1", f);
    EXPECT_STREQ("10.0.0.1", answer.MClientIP);
    EXPECT_EQ(80, answer.MOnvifPort);
    EXPECT_EQ(0, answer.MCheckStatus);
    EXPECT_STREQ("", answer.MModel);
    // From here the test plays the answering side by filling in the model and the result.
    snprintf(answer.MModel, sizeof answer.MModel, "RE-Z61A");
    answer.MCheckResult = 1;

    // Values that differ from what an add writes, such as MHttpPort 8181 against 8080 and MIndex 3
    // against -1, so a column that was rebuilt instead of kept shows up.
    IpcDevInfo stored = {};
    stored.MIPCID = 4;
    stored.MIndex = 3;
    stored.MHttpPort = 8181;
    stored.MAlarmOn = 1;
    stored.MIsConnected = 1;
    snprintf(stored.MModel, sizeof stored.MModel, "kept model");
    snprintf(stored.MNetMask, sizeof stored.MNetMask, "255.255.0.0");
    snprintf(stored.MRTSPURL1, sizeof stored.MRTSPURL1, "rtsp://old/1");
    stored.MRecordOn = 1;

    const struct {
        CameraPageKind kind;
        int type;
        // The company expected after an add, after a modify with a check answer, and after one
        // without. Only the own kind lets the answer override the typed text on a modify.
        const char *addCompany, *checkedCompany, *uncheckedCompany;
    } kinds[] = {{CAMERA_KIND_OWN, 2, "Quillmark", "Quillmark", "typed"},
                 {CAMERA_KIND_ONVIF, 1, "ONVIF Device", "typed", "typed"}};
    for (const auto &k : kinds) {
        const CameraPageTraits &t = CameraTraitsOf(k.kind);
        IpcDevInfo added = MakeAddedCameraRow(t, f, answer);
        EXPECT_EQ(k.type, added.MIPCType);
        EXPECT_STREQ(k.addCompany, added.MCompany);
        EXPECT_STREQ("RE-Z61A", added.MModel);
        // The port typed as 80 does not end up here: MHttpPort of a new row is 8080 whatever was
        // typed.
        EXPECT_EQ(8080, added.MHttpPort);
        EXPECT_EQ(-1, added.MIndex);
        EXPECT_EQ(1, added.MAlarmFromIPC);
        EXPECT_EQ(0, added.MEnable);
        EXPECT_EQ(1, added.MProtocol);
        EXPECT_EQ(1, added.MStreamType);
        EXPECT_STREQ("10.0.0.7", added.MIPCIP);
        EXPECT_STREQ("10.0.0.7", added.MOnvifIP);

        CameraFields edit = f;
        edit.address = "10.0.0.9";   // the answer's address wins after a check
        IpcDevInfo checked = MakeModifiedCameraRow(t, stored, edit, &answer);
        IpcDevInfo unchecked = MakeModifiedCameraRow(t, stored, edit, nullptr);
        EXPECT_STREQ("10.0.0.7", checked.MIPCIP);
        EXPECT_STREQ("10.0.0.9", unchecked.MIPCIP);
        EXPECT_STREQ(k.checkedCompany, checked.MCompany);
        EXPECT_STREQ(k.uncheckedCompany, unchecked.MCompany);
        // These hold with and without an answer. Index, HTTP port, alarm, connection state, model
        // and net mask stay as stored, while the recording flag and the first stream address are
        // reset.
        for (const IpcDevInfo *r : {&checked, &unchecked}) {
            EXPECT_EQ(k.type, r->MIPCType);
            EXPECT_EQ(3, r->MIndex);
            EXPECT_EQ(8181, r->MHttpPort);
            EXPECT_EQ(1, r->MAlarmOn);
            EXPECT_EQ(1, r->MIsConnected);
            EXPECT_EQ(0, r->MRecordOn);
            // The answer carries "RE-Z61A", yet a modify keeps the stored model; only an add takes
            // it from the answer.
            EXPECT_STREQ("kept model", r->MModel);
            EXPECT_STREQ("255.255.0.0", r->MNetMask);
            EXPECT_STREQ("", r->MRTSPURL1);
            EXPECT_STREQ("door", r->MIPCName);
        }
    }
}

} // namespace
