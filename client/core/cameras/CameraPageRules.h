// The rules of the camera pages that check their cameras through the
// server (the maker's own cameras and ONVIF cameras): one set of steps, the
// differences between the two pages as a table of traits. Pure: no widget,
// no database.
#ifndef CLIENTCORE_CAMERAPAGERULES_H
#define CLIENTCORE_CAMERAPAGERULES_H

#include <string>

#include "DBRecords.h"

namespace clientcore {

enum CameraPageKind { CAMERA_KIND_OWN, CAMERA_KIND_ONVIF };

struct CameraPageTraits {
    const char *caption;             // the sheet's page list
    const wchar_t *languageSection;
    int addIndex;                    // an add sheet: acts only while active at this index
    bool editAlways;                 // an edit sheet: acts whatever the index
    bool companyEditable;
    const char *newCompany;          // the company field of a new camera
    bool modifiedAfterFill;          // the filling leaves the page modified
    int nameLimit, companyLimit, addressLimit, portLimit, userLimit, passwordLimit, memoLimit;
    int ipcType;                     // MIPCType written by add and modify
    const char *addCompany;          // MCompany written by an add
    bool checkedModifyKeepsCompany;  // a checked modify writes the company field (else addCompany)
    const wchar_t *modifyAddressTaken;   // 200000 on modify
    const wchar_t *addNameRefused;       // 400008 on add
};

const CameraPageTraits &CameraTraitsOf(CameraPageKind kind);

// The page's fields as read at Apply (UTF-8; trimmed but for password and memo).
struct CameraFields {
    int enable = 1;
    std::string name, company, address, portText, user, password, memo;
    int protocol = 0;        // 0 UDP, 1 TCP
    int streamType = 2;      // 0 primary, 1 secondary, 2 automatch
};

// Why Apply refuses before anything is written, with the text it shows.
enum class CameraFieldError {
    None,
    NameEmpty,        // 900055
    NameSigns,        // 900162: + - _ / or backslash
    Required,         // 900056: address, port, user or password empty
    Port,             // 200002: not 1..65535
    TooLong,          // a text longer than its column
};
struct CameraFieldCheck {
    CameraFieldError error = CameraFieldError::None;
    const char *field = "";   // the column of a text too long
};

// Decimal port; a text that is no number gives 0.
int CameraPortOf(const std::string &text);
// OnApply's checks in their order. A text is too long when its UTF-8 bytes
// do not fit the column's record field or its characters pass the page's limit.
CameraFieldCheck CheckCameraFields(const CameraPageTraits &traits, const CameraFields &fields);
// AddDevice's and ModifyDevice's nine characters (\ / : * ? " < > |).
bool CameraNameRefused(const std::string &name);
// Whether the model is one of the maker's ("RE-Z" and a number above 0):
// Video Setting works for those only.
bool CameraModelHasVideoSetting(const char *model);

// The credential check's request for this client (status and result 0, no model).
OnvifCheckInfo MakeCameraCheckRequest(const std::string &clientIp, const CameraFields &fields);
// The row an add writes for an accepted request.
IpcDevInfo MakeAddedCameraRow(const CameraPageTraits &traits, const CameraFields &fields,
                              const OnvifCheckInfo &request);
// The row a modify writes over the stored one: address, port and
// credentials from the accepted request, or from the fields when there was
// no check (request NULL). MIndex, MModel, MNetMask and MIsConnected stay.
IpcDevInfo MakeModifiedCameraRow(const CameraPageTraits &traits, const IpcDevInfo &stored,
                                 const CameraFields &fields, const OnvifCheckInfo *request);

} // namespace clientcore

#endif
