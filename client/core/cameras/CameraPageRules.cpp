/*
 * Turns the fields of a camera page into a check request and then into the row to store, with the
 * differences between two kinds of page held in a table. CheckCameraFields comes first, because
 * the builders cut long texts silently and do not test the port. MakeCameraCheckRequest feeds the
 * server's check, and the accepted request goes back into MakeAddedCameraRow or
 * MakeModifiedCameraRow. Nothing here keeps state between calls.
 */
#include "CameraPageRules.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DBLayer.h"

namespace clientcore {

namespace {

// The initializers are positional, so their order must follow CameraPageTraits. CameraTraitsOf
// relies on the ONVIF entry being at index 1.
const CameraPageTraits kTraits[] = {
    // The maker's own cameras.
    {"QMSP", L"ONVIFPAGE", 0, false, false, "Quillmark", false, 16, 63, 64, 8, 63, 31, 128, 2, "Quillmark", false,
     L"The IP&Port has exist.", L"The device name can not contain these characters: \\ / : * ? \" < > |"},
    // ONVIF cameras.
    {"ONVIF", L"ONVIFPAGE", 1, true, true, "", true, 30, 64, 64, 8, 64, 32, 256, 1, "ONVIF Device", true,
     L"The IP has exist.", L"The device name can not contain these character: \\ / : * ? \" < > |"},
};

void Copy(char *field, size_t size, const std::string &text)
{
    // The fixed format keeps a percent sign in the text literal. A text that is too long is cut,
    // and the field still ends in a zero byte.
    snprintf(field, size, "%s", text.c_str());
}

// Fits a VARCHAR(255) column read into a 256-byte field, and the page's limit.
bool Fits(const std::string &text, int limit)
{
    // Both tests are needed because one counts bytes and the other characters: 130 two-byte
    // characters pass a limit of 256 but take 260 bytes. The strict comparison leaves room for the
    // terminator. sizeof does not evaluate its operand, so the null pointer is never followed.
    return text.size() < sizeof(((IpcDevInfo *)nullptr)->MIPCName) && (int)dblayer::Utf8Length(text.c_str()) <= limit;
}

} // namespace

const CameraPageTraits &CameraTraitsOf(CameraPageKind kind)
{
    return kTraits[kind == CAMERA_KIND_ONVIF ? 1 : 0];
}

int CameraPortOf(const std::string &text)
{
    char *end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    // The upper bound keeps the cast to int in range. 70000 is still returned as it is, and the
    // range test in CheckCameraFields refuses it.
    if (end == text.c_str() || v < 0 || v > 1000000)
        return 0;
    return (int)v;
}

CameraFieldCheck CheckCameraFields(const CameraPageTraits &traits, const CameraFields &f)
{
    CameraFieldCheck r;
    // The entries refer to the strings in f without copying them. Company and memo may be empty,
    // but their length is checked like the others.
    const struct {
        const std::string &text;
        int limit;
        const char *column;
    } texts[] = {
        {f.name, traits.nameLimit, "MIPCName"},         {f.company, traits.companyLimit, "MCompany"},
        {f.address, traits.addressLimit, "MIPCIP"},     {f.portText, traits.portLimit, "MOnvifPort"},
        {f.user, traits.userLimit, "MUserName"},        {f.password, traits.passwordLimit, "MPassword"},
        {f.memo, traits.memoLimit, "MRemarks"},
    };
    if (f.name.empty())
        r.error = CameraFieldError::NameEmpty;
    else if (f.name.find_first_of("+-_/\\") != std::string::npos)
        r.error = CameraFieldError::NameSigns;
    else if (f.address.empty() || f.portText.empty() || f.user.empty() || f.password.empty())
        r.error = CameraFieldError::Required;
    else if (CameraPortOf(f.portText) < 1 || CameraPortOf(f.portText) > 65535)
        r.error = CameraFieldError::Port;
    else
        for (const auto &t : texts)
            if (!Fits(t.text, t.limit)) {
                r.error = CameraFieldError::TooLong;
                r.field = t.column;
                break;
            }
    return r;
}

// This set differs from the one in CheckCameraFields: a colon passes there and is refused here,
// while a plus sign is refused there and passes here.
bool CameraNameRefused(const std::string &name)
{
    return name.find_first_of("\\/:*?\"<>|") != std::string::npos;
}

bool CameraModelHasVideoSetting(const char *model)
{
    int number = 0;
    // The sscanf result must be 1, so the prefix without digits is not enough; the prefix followed
    // by 0 fails the last test.
    return model && sscanf(model, "RE-Z%d", &number) == 1 && number > 0;
}

OnvifCheckInfo MakeCameraCheckRequest(const std::string &clientIp, const CameraFields &fields)
{
    OnvifCheckInfo r;
    // Zeroing also leaves the check result at 0, which CCredentialCheck::Step takes as not yet
    // checked.
    memset(&r, 0, sizeof r);
    Copy(r.MClientIP, sizeof r.MClientIP, clientIp);
    Copy(r.MOnvifIP, sizeof r.MOnvifIP, fields.address);
    r.MOnvifPort = CameraPortOf(fields.portText);
    Copy(r.MUsername, sizeof r.MUsername, fields.user);
    Copy(r.MPassword, sizeof r.MPassword, fields.password);
    return r;
}

IpcDevInfo MakeAddedCameraRow(const CameraPageTraits &traits, const CameraFields &fields,
                              const OnvifCheckInfo &request)
{
    IpcDevInfo row;
    memset(&row, 0, sizeof row);
    Copy(row.MIPCName, sizeof row.MIPCName, fields.name);
    row.MIPCType = traits.ipcType;
    // Address, port and credentials come from the request, not from the fields, so the stored row
    // holds exactly what was checked even if the fields differ by now.
    Copy(row.MIPCIP, sizeof row.MIPCIP, request.MOnvifIP);
    row.MHttpPort = 8080;
    Copy(row.MOnvifIP, sizeof row.MOnvifIP, request.MOnvifIP);
    row.MOnvifPort = request.MOnvifPort;
    Copy(row.MUserName, sizeof row.MUserName, request.MUsername);
    Copy(row.MPassword, sizeof row.MPassword, request.MPassword);
    row.MAlarmOn = 0;
    row.MAlarmFromIPC = 1;
    row.MRecordOn = 0;
    row.MIndex = -1;
    row.MEnable = fields.enable;
    row.MStreamType = fields.streamType;
    row.MProtocol = fields.protocol;
    Copy(row.MCompany, sizeof row.MCompany, traits.addCompany);
    Copy(row.MModel, sizeof row.MModel, request.MModel);
    Copy(row.MRemarks, sizeof row.MRemarks, fields.memo);
    row.MIsConnected = 0;
    return row;
}

IpcDevInfo MakeModifiedCameraRow(const CameraPageTraits &traits, const IpcDevInfo &stored,
                                 const CameraFields &fields, const OnvifCheckInfo *request)
{
    // Starting from the stored row is what preserves each member not assigned below.
    IpcDevInfo row = stored;
    const std::string address = request ? request->MOnvifIP : fields.address;
    Copy(row.MIPCIP, sizeof row.MIPCIP, address);
    Copy(row.MOnvifIP, sizeof row.MOnvifIP, address);
    row.MOnvifPort = request ? request->MOnvifPort : CameraPortOf(fields.portText);
    Copy(row.MUserName, sizeof row.MUserName, request ? std::string(request->MUsername) : fields.user);
    Copy(row.MPassword, sizeof row.MPassword, request ? std::string(request->MPassword) : fields.password);
    row.MIPCType = traits.ipcType;
    // Both stream URLs and the record path are emptied, so the values stored before the change do
    // not survive it.
    row.MRTSPURL1[0] = row.MRTSPURL2[0] = row.MRecordPath[0] = 0;
    row.MRecordOn = 0;
    // Only a checked modify on the page whose trait is false writes the fixed company; without a
    // request, the field's text is used on both pages.
    const bool fromField = !request || traits.checkedModifyKeepsCompany;
    Copy(row.MCompany, sizeof row.MCompany, fromField ? fields.company : std::string(traits.addCompany));
    Copy(row.MIPCName, sizeof row.MIPCName, fields.name);
    Copy(row.MRemarks, sizeof row.MRemarks, fields.memo);
    row.MEnable = fields.enable;
    row.MStreamType = fields.streamType;
    row.MProtocol = fields.protocol;
    return row;
}

} // namespace clientcore
