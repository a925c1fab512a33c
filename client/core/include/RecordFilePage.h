// The record file download page of one server without its window: the
// server's cameras, the search of a camera's recordings in the server's
// database with each file's download state, and what the list's menu does
// (queue files, take queued ones out, delete files on the server).
//
// Each "Download" makes one batch of the download queue with its own stamp
// and the camera's name; its Info.db starts like an export's (its span runs
// from the files' first start to their last stop), so the folder imports.
// A file is "Downloaded" when it lies in one of that camera's batch folders.
// The page follows the queue by its change counter, never by a flag another
// page clears.
#ifndef CLIENTCORE_RECORDFILEPAGE_H
#define CLIENTCORE_RECORDFILEPAGE_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "DBRecords.h"
#include "RecordDownload.h"

namespace clientcore {

class CMySQLConfig;

enum RecordFileStatus { RF_NO_DOWNLOAD = 0, RF_DOWNLOADING = 1, RF_DOWNLOADED = 2 };

// Messages of the page.
enum {
    RF_MSG_SPAN = 600023,         // "Valid deadline is more less than start line!"
    RF_MSG_SELECT = 300012,       // "Please select one file."
    RF_MSG_DELETE_ASK = 300010,   // "Are you sure to delete the selected file(s)?"
};

struct RecordFileCamera {
    NvrChannelRow channel{};
    std::string name;             // MIPCName from the server's qmipc
};

struct RecordFileRow {
    RecordFileDBInfo file{};
    int status = RF_NO_DOWNLOAD;
    bool dropped = false;         // taken out of the queue: the texts stay until the next search
};

// Which menu entries the first selected row allows ("Delete File" always).
struct RecordFileMenu {
    bool download = true;
    bool manage = true;
    bool locate = true;
};

class CRecordFilePage {
public:
    // Sends command 73 for a file of a server; 0 when sent.
    using DeleteSender = std::function<int(int serverId, int fileId)>;

    // localDb: the client's own database (the server's row and channels).
    // The camera id is kept only when above 0. The sender defaults to the
    // frame's server access (its server link).
    CRecordFilePage(int serverId, int ipcId, CRecordDownload &queue, CMySQLConfig &localDb,
                    DeleteSender sender = DeleteSender());

    int ServerId() const { return m_nServerId; }
    // The tree: the server's name and its cameras, online ones first. With no
    // camera yet, the first channel's camera becomes the current one. False
    // when the server has no database object (the tree stays empty).
    bool LoadCameras();
    const std::string &ServerName() const { return m_szServerName; }
    const std::vector<RecordFileCamera> &Cameras() const { return m_Cameras; }
    int CurrentCamera() const { return m_nIpcID; }
    // The camera's MIPCName, "" when it is not in the tree.
    std::string CameraName(int ipcId) const;

    // "Search": RF_MSG_SPAN when the start ("YYYY-MM-DD HH:MM:SS") is later
    // than the end (equal moments are searched); else the current camera's
    // recordings in the span of that type (0 all, 1 motion, 2 schedule) and 0.
    int Search(const std::string &start, const std::string &end, int type);
    // A camera's recordings in a span (no check of the span's order): the
    // page's opening and a tree click. The camera becomes the current one.
    void SearchRecordFiles(int ipcId, const std::string &start, const std::string &end, int type);
    const std::vector<RecordFileRow> &Rows() const { return m_Rows; }
    int StatusOf(const RecordFileDBInfo &file) const;

    RecordFileMenu MenuFor(const std::vector<int> &selected) const;
    // "Download": the selected rows whose files are neither queued nor
    // downloaded, in one new batch. 0 (with *queued), RF_MSG_SELECT,
    // DL_MSG_DIR_ERROR or DL_MSG_PATH_ERROR.
    int Download(const std::vector<int> &selected, int *queued = nullptr);
    // "Download Management": each selected row's file leaves the queue
    // unless it heads it. 0 or RF_MSG_SELECT.
    int Manage(const std::vector<int> &selected);
    // "Delete File", after the rights check and the question: command 73 for
    // each selected row, which leaves the list. 0 or RF_MSG_SELECT.
    int DeleteFiles(const std::vector<int> &selected);
    // The client's account authority on this server, for the rights check;
    // false when it cannot be read.
    bool ServerAuthority(int *authority) const;
    // The folder "Open" and "Locate File" show ('/' form, "" when unusable).
    std::string DownloadFolder() const { return m_Queue.DownloadFolder(); }

    // The timer: searches again when the queue changed since the last
    // search; true when it did.
    bool Tick();

private:
    void Research();

    int m_nServerId;
    int m_nIpcID = 0;
    CRecordDownload &m_Queue;
    CMySQLConfig &m_Local;
    DeleteSender m_Sender;
    std::string m_szServerName;
    std::vector<RecordFileCamera> m_Cameras;
    std::vector<RecordFileRow> m_Rows;
    std::string m_szStart, m_szEnd;
    int m_nType = 0;
    bool m_bSearched = false;
    uint64_t m_nSeenChange = 0;
    bool m_bSearchAgain = false;
};

} // namespace clientcore

#endif
