// The relay's save callbacks: index rows of closed recordings and snapshots,
// the mail queue, and the files made only for a mail that is off.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "CameraModuleInternal.h"
#include "DebugLog.h"
#include "RecordName.h"
#include "Streamrelay.h"
#include "StreamrelayNames.h"
#include "WideText.h"

using namespace camera;

namespace {

bool ModeIndexesVideo(int mode)
{
    return mode == 0 || mode == 2 || mode == 4;
}

bool ModeIndexesImage(int mode)
{
    return mode == 1 || mode == 2 || mode == 5;
}

int AttachmentType()
{
    SmtpInfo smtp{};
    return g_DBConfig.DBGetSmtpByID(1, &smtp) == 0 ? smtp.MAttachmentType : 0;
}

}  // namespace

int CIPCControlModule::AVICallBack(CStreamrelay *pCamera, const wchar_t *pPath)
{
    if (!pCamera || !pPath)
        return 0;
    CIPCControlModule *self = (CIPCControlModule *)pCamera->m_pSaveSucUser;
    // The segment length needs no refresh here: every camera gets the record
    // length when it starts and whenever the length changes (UpdateRecordLength).
    std::string local = WideToUtf8(pPath);
    std::string stored = LocalToStored(pPath);
    if (stored.empty()) {
        WriteDebugLog("############[server print] AVICallBack: %s lies below no storage unit, not indexed",
                      local.c_str());
        return 0;
    }
    StoredPath parts;
    RecordName name;
    RecordFileDBInfo row{};
    row.MFileType = 1;
    if (SplitStoredPath(stored, &parts)) {
        cv_strncpy(row.MFileName, parts.fileName.c_str(), sizeof row.MFileName);
        if (ParseRecordName(parts.fileName, &name)) {
            row.MDuration = name.length;
            cv_strncpy(row.MStartDate, StartDateText(name).c_str(), sizeof row.MStartDate);
            row.MType = name.type;
        }
    }
    cv_strncpy(row.MFilePath, stored.c_str(), sizeof row.MFilePath);
    row.MIPCID = pCamera->m_nIpcID;

    int mode = pCamera->m_nMotionSaveType;
    // Only an alarm file made for a mail alone stays out of the index; every
    // other recording is indexed so that the storage work can remove it.
    bool mailOnly = row.MType == 2 && !ModeIndexesVideo(mode);
    if (!mailOnly && self)
        self->RecordFileIntoDataBase(&row);
    if (row.MType != 2)
        return 0;
    if (!pCamera->m_bSMTPEnable) {
        if (mailOnly)
            unlink(local.c_str());
        return 0;
    }
    int attach = AttachmentType();
    if (attach % 10 != 0) {
        int del = (mode != 0 && mode != 2) ? 1 : 0;
        WriteDebugLog("===AVICallBack====smtp attach avi file: %s, need delete: %d", stored.c_str(), del);
        if (self)
            self->AddMailToSend(stored.c_str(), del);
    } else if (attach == 0) {
        if (pCamera->m_szIP[0] == 0)
            cv_strncpy(pCamera->m_szIP, CameraName(pCamera).c_str(), sizeof pCamera->m_szIP);
        time_t now = time(nullptr);
        struct tm lt;
        localtime_r(&now, &lt);
        char text[768];
        snprintf(text, sizeof text, "%s_%s_%04d-%02d-%02d %02d:%02d:%02d", CameraName(pCamera).c_str(),
                 pCamera->m_szIP, lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
        if (self)
            self->AddMailToSend(text, -1);
    }
    // Made for a video mail that does not carry videos: nothing would ever remove it.
    if (mailOnly && attach % 10 == 0)
        unlink(local.c_str());
    return 0;
}

int CIPCControlModule::ImageCallBack(CStreamrelay *pCamera, const wchar_t *pPath)
{
    if (!pCamera || !pPath)
        return 0;
    CIPCControlModule *self = (CIPCControlModule *)pCamera->m_pSaveImageUser;
    std::string local = WideToUtf8(pPath);
    std::string stored = LocalToStored(pPath);
    if (stored.empty()) {
        WriteDebugLog("############[server print] ImageCallBack: %s lies below no storage unit, not indexed",
                      local.c_str());
        return 0;
    }
    RecordFileDBInfo row{};
    row.MFileType = 0;
    StoredPath parts;
    size_t slash = stored.rfind('\\');
    std::string fileName = SplitStoredPath(stored, &parts) ? parts.fileName
                                                          : (slash == std::string::npos ? stored : stored.substr(slash + 1));
    cv_strncpy(row.MFileName, fileName.c_str(), sizeof row.MFileName);
    cv_strncpy(row.MFilePath, stored.c_str(), sizeof row.MFilePath);
    row.MIPCID = pCamera->m_nIpcID;
    int mode = pCamera->m_nMotionSaveType;
    if (ModeIndexesImage(mode))
        g_DBConfig.DBAddImageFile(&row);
    if (pCamera->m_bSMTPEnable) {
        int attach = AttachmentType();
        if ((attach % 100) / 10 != 0) {
            int del = (mode != 1 && mode != 2) ? 1 : 0;
            WriteDebugLog("===ImageCallBack====smtp attach image file: %s, need delete: %d", stored.c_str(), del);
            if (self)
                self->AddMailToSend(stored.c_str(), del);
        } else if (!ModeIndexesImage(mode)) {
            unlink(local.c_str());
        }
    } else if (!ModeIndexesImage(mode)) {
        unlink(local.c_str());
    }
    return 0;
}

int CIPCControlModule::RecordFileIntoDataBase(RecordFileDBInfo *pRow)
{
    if (!pRow)
        return -1;
    cv_debug_print("RecordFileIntoDataBase start: %s\n", pRow->MFilePath);
    if (g_DBConfig.DBAddRecordFile(pRow) != 0) {
        WriteDebugLog("############[server print] RecordFileIntoDataBase fail, name:%s", pRow->MFilePath);
        return -1;
    }
    return 0;
}

int CIPCControlModule::AddMailToSend(const char *pText, int nDelete)
{
    if (!pText)
        return -1;
    MailToSendInfo mail{};
    cv_strncpy(mail.MAttachmentPath, pText, sizeof mail.MAttachmentPath);
    mail.MDelete = nDelete;
    g_DBConfig.DBAddMailToSend(&mail);
    return 0;
}
