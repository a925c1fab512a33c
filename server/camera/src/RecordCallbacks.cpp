// The relay's save callbacks: index rows of closed recordings and snapshots,
// the mail queue, and the files made only for a mail that is off.
//
// The callbacks run on the camera timer thread with the camera's lock held:
// they only read the camera and queue the rows; the module's row writer does
// the database work, so a slow or absent database stalls no camera.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "CameraModuleInternal.h"
#include "DebugLog.h"
#include "RecordIndex.h"
#include "RecordName.h"
#include "RecordRowWriter.h"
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

// MAttachmentType of the mail settings; false when the database did not answer
// (a missing row is no attachment).
bool ReadAttachmentType(int *attach)
{
    SmtpInfo smtp{};
    RowWriteResult read = TryRowWrite([&] { return g_DBConfig.DBGetSmtpByID(1, &smtp) == 0; }, DatabaseAnswers);
    *attach = read == RowWriteResult::Done ? smtp.MAttachmentType : 0;
    return read != RowWriteResult::Away;
}

// Runs a write; true when it is to be tried again later (the database is away).
// A write the database refuses is given up and the steps go on without it.
bool WriteLater(const char *what, const std::string &path, const std::function<bool()> &write)
{
    switch (TryRowWrite(write, DatabaseAnswers)) {
    case RowWriteResult::Done:
        return false;
    case RowWriteResult::Away:
        return true;
    case RowWriteResult::Refused:
        break;
    }
    WriteDebugLog("############[server print] %s refused for %s; not tried again", what, path.c_str());
    return false;
}

// What a finished recording leaves to write, read from the camera when it
// closed; the steps go on from where an outage stopped them.
struct VideoRows {
    CIPCControlModule *module;
    RecordFileDBInfo row;
    std::string local, stored, cameraName, cameraIP;
    int mode;
    bool smtp, indexed, mailOnly;
    struct tm closedAt;
    int step = 0;

    bool operator()()
    {
        if (step == 0) {
            if (indexed && WriteLater("index row", stored, [&] { return module->RecordFileIntoDataBase(&row) == 0; }))
                return false;
            step = row.MType == 2 ? 1 : 3;
        }
        if (step == 1) {
            if (!smtp) {
                if (mailOnly)
                    unlink(local.c_str());
                return true;
            }
            int attach = 0;
            if (!ReadAttachmentType(&attach))
                return false;
            if (!Mail(attach))
                return false;
            // Made for a video mail that does not carry videos: nothing would ever remove it.
            if (mailOnly && attach % 10 == 0)
                unlink(local.c_str());
            step = 3;
        }
        return true;
    }

    bool Mail(int attach)
    {
        if (attach % 10 != 0) {
            int del = (mode != 0 && mode != 2) ? 1 : 0;
            WriteDebugLog("===AVICallBack====smtp attach avi file: %s, need delete: %d", stored.c_str(), del);
            return !WriteLater("mail row", stored, [&] { return module->AddMailToSend(stored.c_str(), del) == 0; });
        }
        if (attach != 0)
            return true;
        char text[768];
        snprintf(text, sizeof text, "%s_%s_%04d-%02d-%02d %02d:%02d:%02d", cameraName.c_str(), cameraIP.c_str(),
                 closedAt.tm_year + 1900, closedAt.tm_mon + 1, closedAt.tm_mday, closedAt.tm_hour, closedAt.tm_min,
                 closedAt.tm_sec);
        return !WriteLater("mail row", stored, [&] { return module->AddMailToSend(text, -1) == 0; });
    }
};

struct ImageRows {
    CIPCControlModule *module;
    RecordFileDBInfo row;
    std::string local, stored;
    int mode;
    bool smtp;
    int step = 0;

    bool operator()()
    {
        if (step == 0) {
            if (ModeIndexesImage(mode) &&
                WriteLater("snapshot row", stored, [&] { return g_DBConfig.DBAddImageFileOnce(&row) == 0; }))
                return false;
            step = 1;
        }
        if (!smtp) {
            if (!ModeIndexesImage(mode))
                unlink(local.c_str());
            return true;
        }
        int attach = 0;
        if (!ReadAttachmentType(&attach))
            return false;
        if ((attach % 100) / 10 != 0) {
            int del = (mode != 1 && mode != 2) ? 1 : 0;
            WriteDebugLog("===ImageCallBack====smtp attach image file: %s, need delete: %d", stored.c_str(), del);
            if (WriteLater("mail row", stored, [&] { return module->AddMailToSend(stored.c_str(), del) == 0; }))
                return false;
        } else if (!ModeIndexesImage(mode)) {
            unlink(local.c_str());
        }
        return true;
    }
};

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
    if (!self)
        return 0;
    auto rows = std::make_shared<VideoRows>();
    rows->module = self;
    RecordFileDBInfo &row = rows->row;
    row = VideoRowOfStoredPath(stored);
    row.MIPCID = pCamera->m_nIpcID;
    rows->local = local;
    rows->stored = stored;
    rows->mode = pCamera->m_nMotionSaveType;
    rows->smtp = pCamera->m_bSMTPEnable != 0;
    // Only an alarm file made for a mail alone stays out of the index; every
    // other recording is indexed so that the storage work can remove it.
    rows->mailOnly = row.MType == 2 && !ModeIndexesVideo(rows->mode);
    rows->indexed = !rows->mailOnly;
    if (row.MType == 2 && rows->smtp && pCamera->m_szIP[0] == 0)
        cv_strncpy(pCamera->m_szIP, CameraName(pCamera).c_str(), sizeof pCamera->m_szIP);
    rows->cameraName = CameraName(pCamera);
    rows->cameraIP = pCamera->m_szIP;
    time_t now = time(nullptr);
    localtime_r(&now, &rows->closedAt);
    self->QueueRowWrite([rows] { return (*rows)(); });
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
    if (!self)
        return 0;
    auto rows = std::make_shared<ImageRows>();
    rows->module = self;
    RecordFileDBInfo &row = rows->row;
    row.MFileType = 0;
    StoredPath parts;
    size_t slash = stored.rfind('\\');
    std::string fileName = SplitStoredPath(stored, &parts) ? parts.fileName
                                                          : (slash == std::string::npos ? stored : stored.substr(slash + 1));
    cv_strncpy(row.MFileName, fileName.c_str(), sizeof row.MFileName);
    cv_strncpy(row.MFilePath, stored.c_str(), sizeof row.MFilePath);
    row.MIPCID = pCamera->m_nIpcID;
    rows->local = local;
    rows->stored = stored;
    rows->mode = pCamera->m_nMotionSaveType;
    rows->smtp = pCamera->m_bSMTPEnable != 0;
    self->QueueRowWrite([rows] { return (*rows)(); });
    return 0;
}

int CIPCControlModule::RecordFileIntoDataBase(RecordFileDBInfo *pRow)
{
    if (!pRow)
        return -1;
    cv_debug_print("RecordFileIntoDataBase start: %s\n", pRow->MFilePath);
    if (g_DBConfig.DBAddRecordFileOnce(pRow) != 0) {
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
    return g_DBConfig.DBAddMailToSendOnce(&mail) == 0 ? 0 : -1;
}

void CIPCControlModule::QueueRowWrite(std::function<bool()> write)
{
    m_pRowWriter->Queue(std::move(write));
}

int CIPCControlModule::WaitRecordRows(int ms)
{
    return m_pRowWriter->WaitIdle(ms) ? 0 : -1;
}
