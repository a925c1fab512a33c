// The names of the recording download: the download folder a setting names,
// a batch's folder, the remote folder and file a server path is fetched as,
// the FTP URL, and the name and span a cut file gets. No I/O here.
#ifndef CLIENTCORE_DOWNLOADNAMES_H
#define CLIENTCORE_DOWNLOADNAMES_H

#include <stdint.h>

#include <string>

#include "DBRecords.h"

namespace clientcore {

// The longest local path a downloaded file may have: it is stored in an
// Info.db line and in qmrecordfile's MFilePath.
const size_t kDownloadPathMax = 1024;
// The longest batch folder: it becomes qmimport's MImpPath with its "/".
const size_t kBatchFolderMax = 254;

// MFtpDLDir ("C:\ORV Client\Playback\" with C: mapped, or an absolute '/'
// folder) as a '/' folder ending in '/'; "" for anything else (an unmapped
// letter, a relative path, ".." or a control character in it).
std::string DownloadFolderOf(const std::string &setting);

// "<camera>_YYYYMMDDhhmmss" of the stamp's local time, the camera sanitised
// into one name component.
std::string BatchFolderName(const std::string &camera, uint32_t stamp);
// A folder name BatchFolderName made for that camera (any stamp).
bool IsBatchFolderOf(const std::string &folderName, const std::string &camera);

// "D:\rec\x.avi" -> ".\TestD" and ".\\rec\x.avi": the folder of the drive on
// the server's FTP service and the path below it. false for a path that is
// not of drive form or holds a control character.
bool RemoteRecordNames(const std::string &serverPath, std::string *folder, std::string *file);
// "ftp://host:port/<folder>/<file>", both percent-encoded (no user
// information: the account goes to the transfer apart).
std::string FtpUrl(const std::string &host, int port, const std::string &folder, const std::string &file);

// What a cut makes of a downloaded row: from/to are FileCut's seconds (-1:
// the file's start / end); row is the downloaded row with its new name,
// duration, start and stop. false when nothing is to be cut (kind 0) or it
// cannot be planned (a name the recording-name parser does not read, a span
// text that is unreadable): the file is then kept whole.
struct CutPlan {
    int from = -1;
    int to = -1;
    RecordFileDBInfo row{};
};
// *readable is false when a cut was asked for but cannot be planned.
bool PlanCut(const RecordFileDBInfo &row, int cutKind, const std::string &start, const std::string &stop,
             CutPlan *plan, bool *readable);

} // namespace clientcore

#endif
