// What a killed server leaves behind: recordings that were never closed (their
// name has no length, no row points at them) are finished into a readable AVI,
// renamed with their length and indexed; rows whose file is gone from a
// reachable unit are dropped.
extern "C" {
#include <libavformat/avformat.h>
}

#include <dirent.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "CameraModuleInternal.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "RecordIndex.h"
#include "RecordName.h"
#include "StorageDecisions.h"

using namespace camera;

namespace {

std::vector<std::string> SubFolders(const std::string &folder)
{
    std::vector<std::string> out;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return out;
    while (struct dirent *e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            out.push_back(e->d_name);
    }
    closedir(dir);
    return out;
}

std::vector<std::string> FilesOf(const std::string &folder)
{
    std::vector<std::string> out;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return out;
    while (struct dirent *e = readdir(dir)) {
        std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.push_back(e->d_name);
    }
    closedir(dir);
    return out;
}

// Copies every packet of an unfinished AVI into a new, finished one. The
// length in seconds of its video (or first) stream; -1 when nothing could be
// read.
int Remux(const std::string &in, const std::string &out)
{
    AVFormatContext *ic = nullptr, *oc = nullptr;
    int length = -1;
    if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) < 0)
        return -1;
    std::vector<int> map(ic->nb_streams, -1);
    int timing = -1;
    int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE, lastDuration = 0;
    long packets = 0;
    AVPacket *pkt = nullptr;
    if (avformat_find_stream_info(ic, nullptr) < 0)
        goto done;
    if (avformat_alloc_output_context2(&oc, nullptr, "avi", out.c_str()) < 0 || !oc)
        goto done;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVCodecParameters *par = ic->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream *os = avformat_new_stream(oc, nullptr);
        if (!os || avcodec_parameters_copy(os->codecpar, par) < 0)
            goto done;
        os->time_base = ic->streams[i]->time_base;
        os->avg_frame_rate = ic->streams[i]->avg_frame_rate;
        os->r_frame_rate = ic->streams[i]->r_frame_rate;
        map[i] = os->index;
        if (timing < 0 && par->codec_type == AVMEDIA_TYPE_VIDEO)
            timing = (int)i;
    }
    if (oc->nb_streams == 0)
        goto done;
    if (timing < 0)
        for (unsigned i = 0; i < ic->nb_streams && timing < 0; ++i)
            if (map[i] >= 0)
                timing = (int)i;
    if (avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE) < 0)
        goto done;
    if (avformat_write_header(oc, nullptr) < 0)
        goto closeout;
    pkt = av_packet_alloc();
    while (pkt && av_read_frame(ic, pkt) >= 0) {
        int si = pkt->stream_index;
        // The frame the writer was in the middle of when it was killed is cut short.
        if (si < 0 || si >= (int)map.size() || map[si] < 0 || (pkt->flags & AV_PKT_FLAG_CORRUPT)) {
            av_packet_unref(pkt);
            continue;
        }
        if (si == timing) {
            int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            if (ts != AV_NOPTS_VALUE) {
                if (first == AV_NOPTS_VALUE)
                    first = ts;
                last = ts;
                lastDuration = pkt->duration;
            }
        }
        AVStream *is = ic->streams[si], *os = oc->streams[map[si]];
        av_packet_rescale_ts(pkt, is->time_base, os->time_base);
        pkt->stream_index = map[si];
        pkt->pos = -1;
        if (av_interleaved_write_frame(oc, pkt) >= 0)
            ++packets;
        av_packet_unref(pkt);
    }
    av_write_trailer(oc);
    if (packets > 0) {
        double seconds = 0;
        if (first != AV_NOPTS_VALUE && timing >= 0)
            seconds = (double)(last - first + (lastDuration > 0 ? lastDuration : 0)) *
                      av_q2d(ic->streams[timing]->time_base);
        length = seconds > 0 ? (int)lround(seconds) : 0;
    }
closeout:
    avio_closep(&oc->pb);
done:
    av_packet_free(&pkt);
    if (oc)
        avformat_free_context(oc);
    avformat_close_input(&ic);
    return length;
}

}  // namespace

int CIPCControlModule::FinishInterruptedFile(const std::string &local, const std::string &stored)
{
    size_t slash = local.rfind('/');
    std::string folder = local.substr(0, slash), file = local.substr(slash + 1);
    RecordName name;
    if (!ParseRecordName(file, &name) || name.hasLength)
        return -1;
    std::string tmp = local + ".part";
    int length = Remux(local, tmp);
    if (length < 0) {
        unlink(tmp.c_str());
        struct stat st;
        // A file without a single frame holds nothing worth keeping.
        if (stat(local.c_str(), &st) == 0 && st.st_size < 64 * 1024) {
            unlink(local.c_str());
            WriteDebugLog("[recover] %s holds no frame, removed", stored.c_str());
        } else {
            WriteDebugLog("[recover] %s cannot be read, left as it is", stored.c_str());
        }
        return -1;
    }
    std::string finalName = NameWithLength(file, length);
    std::string finalLocal = folder + "/" + finalName;
    if (rename(tmp.c_str(), finalLocal.c_str()) != 0) {
        WriteDebugLog("[recover] rename of %s failed: %s", stored.c_str(), strerror(errno));
        unlink(tmp.c_str());
        return -1;
    }
    unlink(local.c_str());
    std::string finalStored = LocalToDrivePath(finalLocal);
    RecordFileDBInfo row{};
    row.MFileType = 1;
    cv_strncpy(row.MFileName, finalName.c_str(), sizeof row.MFileName);
    cv_strncpy(row.MFilePath, finalStored.c_str(), sizeof row.MFilePath);
    row.MDuration = length;
    cv_strncpy(row.MStartDate, StartDateText(name).c_str(), sizeof row.MStartDate);
    row.MIPCID = name.id;
    row.MType = name.type;
    RecordFileIntoDataBase(&row);
    WriteDebugLog("[recover] interrupted recording %s finished as %s (%d s)", stored.c_str(), finalName.c_str(),
                  length);
    return 0;
}

int CIPCControlModule::RecoverInterruptedRecordings()
{
    int finished = 0;
    for (char letter : DriveMapLetters()) {
        std::string unit = std::string(1, letter) + ":";
        if (!UnitReachable(unit))
            continue;
        std::string program = DriveFolder(letter) + "/ORV Server";
        for (const std::string &cameraFolder : SubFolders(program)) {
            std::string record = program + "/" + cameraFolder + "/QM_Record";
            for (const std::string &day : SubFolders(record)) {
                std::string dayFolder = record + "/" + day;
                for (const std::string &file : FilesOf(dayFolder)) {
                    RecordName name;
                    if (!ParseRecordName(file, &name) || name.hasLength)
                        continue;
                    std::string local = dayFolder + "/" + file;
                    std::string stored = LocalToDrivePath(local);
                    if (stored.empty() || CountRowsOfPath(stored) != 0)
                        continue;
                    if (FinishInterruptedFile(local, stored) == 0)
                        ++finished;
                }
            }
        }
    }
    return finished;
}

int CIPCControlModule::DropRowsOfMissingFiles()
{
    int after = 0, dropped = 0;
    std::vector<RecordFileDBInfo> rows;
    for (;;) {
        if (ReadRecordRowsAfter(after, 500, &rows) != 0 || rows.empty())
            break;
        for (const RecordFileDBInfo &row : rows) {
            after = row.MFileID;
            StoredPath parts;
            if (!SplitStoredPath(row.MFilePath, &parts) || !UnitReachable(parts.drive))
                continue;
            std::string local = StoredToLocal(row.MFilePath);
            struct stat st;
            if (local.empty() || stat(local.c_str(), &st) == 0 || errno != ENOENT)
                continue;
            g_DBConfig.DBDeleteRecordFileByID(row.MFileID);
            ++dropped;
        }
        if (!m_bRunning.load())
            break;
    }
    if (dropped)
        WriteDebugLog("[recover] %d rows without their file removed", dropped);
    return dropped;
}
