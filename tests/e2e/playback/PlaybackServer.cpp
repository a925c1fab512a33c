#include "PlaybackServer.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "CClientMutualModule.h"
#include "CMySQLConfig.h"
#include "DriveMap.h"
#include "ServerSettings.h"
#include "SrvCtrlQueue.h"
#include "TestDatabase.h"

using testsupport::TestDatabase;

namespace pbe2e {

Recordings::Recordings()
{
    long60 = pbtest::MakeRecording(dir / "long60.avi", "testsrc2", 60);
    a20 = pbtest::MakeRecording(dir / "a20.avi", "testsrc2", 20);
    b8 = pbtest::MakeRecording(dir / "b8.avi", "testsrc", 8);
    c8 = pbtest::MakeRecording(dir / "c8.avi", "smptebars", 8);
    ok = !long60.empty() && !a20.empty() && !b8.empty() && !c8.empty();
    md5Long60 = pbtest::FileMd5s(long60);
    md5A20 = pbtest::FileMd5s(a20);
    md5B8 = pbtest::FileMd5s(b8);
    md5C8 = pbtest::FileMd5s(c8);
}

Recordings &Clips()
{
    static Recordings r;
    return r;
}

PlaybackServer::PlaybackServer(int deadChecks)
{
    TestDatabase &db = TestDatabase::Shared();
    if (!db.Running() || !Clips().ok)
        return;
    setenv("DESKHUB_DISCOVERY_PORT", std::to_string(testsupport::FreePort()).c_str(), 1);
    setenv("DESKHUB_DISCOVERY_JOIN_GROUP", "0", 1);
    setenv("ORV_PROGRAM_DIR", Clips().dir.path().c_str(), 1);   // debug logs out of the build folder
    setenv("DESKHUB_DEAD_CLIENT_CHECKS", std::to_string(deadChecks).c_str(), 1);
    ReloadServerSettings();
    std::string port = std::to_string(db.port());
    if (!g_DBConfig.IsOpen() && !g_DBConfig.Open("127.0.0.1", "orvserver", port.c_str(), "root", db.password().c_str()))
        return;
    db.Sql("TRUNCATE TABLE orvserver.qmrecordfile");
    db.Sql("DELETE FROM orvserver.qmuser WHERE MUsername='" + std::string(pbtest::kUser) + "'");
    db.Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword, MAuthority, MIPCIDList) VALUES ('" +
           std::string(pbtest::kUser) + "', '" + pbtest::kPassword + "', 0, '')");
    db.Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerPort', '" +
           std::to_string(testsupport::FreePort()) + "')");
    if (DriveMapSet('C', Clips().dir.path()) != 0)
        return;
    rtspPort_ = testsupport::FreePort();
    if (transmit_.Init(rtspPort_) != 0 || transmit_.AddRTSPUser(pbtest::kUser, pbtest::kPassword) != 0)
        return;
    module_.reset(new CPlayBackModule(&transmit_, &g_CtrlMsgContainer, &g_DBConfig));
    if (module_->Init() != 0)
        return;
    clients_.reset(new CClientMutualModule());
    if (clients_->Init() != 0)
        return;
    run_ = true;
    consumer_ = std::thread([this] { Consume(); });
    ok_ = true;
}

PlaybackServer::~PlaybackServer()
{
    // The order of the server's shut-down: the client module first, then
    // the consumer, the RTSP server, the playback module.
    if (clients_)
        clients_->Uninit();
    run_ = false;
    if (consumer_.joinable())
        consumer_.join();
    transmit_.Free();
    if (module_)
        module_->Uninit();
    g_CtrlMsgContainer.ClearCtrlMsg();
    // The database goes last, and before the program's exit: its check
    // thread must not outlive the object.
    g_DBConfig.Close();
}

int PlaybackServer::udpPort() const { return clients_ ? clients_->GetPort() : 0; }

int PlaybackServer::AddRow(int camera, const std::string &clip, const char *start, int duration)
{
    RecordFileDBInfo row{};
    row.MFileType = 1;
    std::string name = clip.substr(clip.rfind('/') + 1);
    cv_strncpy(row.MFileName, name.c_str(), sizeof(row.MFileName));
    std::string drive = "C:\\" + name;
    cv_strncpy(row.MFilePath, drive.c_str(), sizeof(row.MFilePath));
    row.MDuration = duration;
    cv_strncpy(row.MStartDate, start, sizeof(row.MStartDate));
    cv_strncpy(row.MStopDate, start, sizeof(row.MStopDate));
    row.MIPCID = camera;
    row.MType = 4;
    return g_DBConfig.DBAddRecordFile(&row);
}

// What the server's control thread does with the playback types.
void PlaybackServer::Consume()
{
    while (run_) {
        auto *msg = static_cast<SrvCtrlMsg *>(g_CtrlMsgContainer.PopCtrlMsg());
        if (msg == nullptr) {
            usleep(10000);
            continue;
        }
        switch (msg->nCommand) {
        case 13:
            if (msg->pData) {
                auto *p = static_cast<const OpenPlaybackPayload *>(msg->pData);
                int slot = module_->SinglePlayFile(msg->nClientID, p);
                if (slot >= 0)
                    clients_->SendPlaybackOpened(msg->nClientID, p->nView, slot);
            }
            break;
        case 14:
            if (msg->pData) {
                int count = 0;
                PlaybackEntry result[MAX_SYNC_CAMERAS];
                memset(result, 0, sizeof(result));
                if (module_->SyncPlayFile(msg->nClientID, static_cast<const SyncPlaybackPayload *>(msg->pData),
                                          &count, result) == 0)
                    clients_->SendSyncPlaybackOpened(msg->nClientID, count, result);
            }
            break;
        case 17:
            if (msg->pData) {
                auto *p = static_cast<const PlaybackCtrlPayload *>(msg->pData);
                if (p->nSync)
                    module_->SYNCPlayBackCtrl(msg->nClientID, p->nAction, p->nView);
                else
                    module_->SinglePlayBackCtrl(msg->nClientID, p->nView, p->nAction);
            }
            break;
        case 30:
            if (msg->pData) {
                auto *p = static_cast<const PlaybackTimePayload *>(msg->pData);
                clients_->SendPlaybackTime(msg->nClientID, p->nSync, p->nView, p->szTime, p->nSpeed);
            }
            break;
        case 32:
            if (msg->pData)
                clients_->SendPlaybackStop(msg->nClientID, *static_cast<const int *>(msg->pData));
            break;
        case 34:
            module_->DelPlayerByClientID(msg->nClientID);
            break;
        default:
            break;
        }
        carried_[msg->nCommand & 63]++;
        FreeSrvCtrlMsg(msg);
    }
}

Client::Client()
{
    for (int i = 0; i < 20; i++) {
        port_ = testsupport::FreePort();
        if (sock_.Bind(port_) == 0)
            return;
    }
    port_ = 0;
}

void Client::Send(int serverPort, const Datagram &d) { sock_.SendTo("127.0.0.1", serverPort, d.data(), int(d.size())); }

Datagram Client::Expect(const std::vector<int> &codes, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        uint8_t buf[65536];
        int n = sock_.RecvFrom(buf, sizeof(buf), nullptr, nullptr);
        if (n <= 0)
            continue;
        int code = DatagramCode(buf, n);
        for (int c : codes)
            if (c == code)
                return Datagram(buf, buf + n);
    }
    return Datagram();
}

std::vector<Datagram> Client::Collect(int ms, std::vector<double> *times)
{
    std::vector<Datagram> out;
    auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        uint8_t buf[65536];
        int n = sock_.RecvFrom(buf, sizeof(buf), nullptr, nullptr);
        if (n > 0) {
            out.emplace_back(buf, buf + n);
            if (times != nullptr)
                times->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    return out;
}

bool Client::Login(int serverPort)
{
    Send(serverPort, EncodeLogin(pbtest::kUser, pbtest::kPassword));
    return !Expect({SRV_LOGIN_SUCCESS}, 3000).empty();
}

} // namespace pbe2e
