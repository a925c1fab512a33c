// A main frame on the test binary's private MariaDB: the client's database on
// "orvclient", and servers whose "orvserver" is that same database, so a
// server's database opens as it does for a real server. Every signal of the
// event objects is written down, in order, as one line of text.
#pragma once

#include <stdio.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CMainFrame.h"
#include "ClientDBTest.h"
#include "ClientProtocol.h"

// Builds what a main frame needs for a test and turns its signals into text a test can compare.
// SetUp opens the client context on its database and fills options_; a test may still change
// options_ until it calls MakeFrame, which builds the frame from them and connects the recorders.
// The row helpers write straight into the two databases. The recorders append to events_ under
// eventLock_, from whichever thread emits, and Events hands the lines over and empties the list,
// so each check sees what came since the one before.
class FrameTest : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        // The test starts without rows in these tables; the servers' camera table is among them,
        // since the rows made by Server lead to the same MariaDB.
        Empty({"orvclient.qmnvr", "orvclient.qmnvrchannel", "orvclient.qmgroup", "orvclient.qmfavoritesitem",
               "orvclient.qmmaplocation", "orvclient.qmlog", "orvserver.qmipc"});
        context_.reset(new clientcore::CClientContext(logs_.path()));
        // The seal is set before Open, so this handle does no work on the database without it.
        context_->DB().SetPasswordSeal(CPasswordSeal(keyPath_));
        // When this fails, gtest skips the test body but still runs TearDown, which therefore has
        // to cope with an empty frame_.
        ASSERT_TRUE(Open(context_->DB(), "orvclient"));
        options_.db.serverPassword = db_->password();
        options_.link.settings.udpPort = testsupport::FreePort();
        options_.link.timerThread = false;
    }
    void TearDown() override
    {
        // The frame was built on *context_, so it is closed and destroyed before the context, and
        // the database fixture goes last. A test that did not call MakeFrame has no frame to
        // close.
        if (frame_)
            frame_->Close();
        // eventLock_ and events_ are declared after frame_ and so would be destroyed before it;
        // ending the frame here keeps a late signal from reaching a recorder whose lock is gone.
        frame_.reset();
        context_.reset();
        ClientDBTest::TearDown();
    }

    clientcore::CMainFrame &MakeFrame()
    {
        // On a second call the new frame is constructed while the old one still exists, and the
        // old one is destroyed without a Close. A test that wants another frame closes the first
        // itself.
        frame_.reset(new clientcore::CMainFrame(*context_, options_));
        // The recorders are connected after construction, so a signal emitted inside the
        // constructor is not in events_.
        Record(*frame_);
        return *frame_;
    }

    // A server row (MStatus 1) whose database is the test's own, logging in as
    // user; its id.
    int Server(const std::string &name, int udpPort, const std::string &user = "admin")
    {
        // Fields not set below go in as 0 or empty text. snprintf cuts a name that is too long for
        // its column buffer and keeps the closing zero.
        NvrRow row = {};
        snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
        snprintf(row.MNvrName, sizeof row.MNvrName, "%s", name.c_str());
        snprintf(row.MNvrUser, sizeof row.MNvrUser, "%s", user.c_str());
        snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "pw");
        row.MNvrPort = udpPort;
        row.MSqlPort = db_->port();
        row.MStatus = 1;
        return local_.DBAddNvrInfo(&row);
    }
    // A channel row of a server's camera; its id.
    int Channel(int serverId, int ipcId, int status)
    {
        // Insert and id query go in one call because MariaDB keeps LAST_INSERT_ID per connection.
        // std::stoi throws on text without a number, which fails the test at this point instead of
        // giving a wrong id.
        return std::stoi(Scalar("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID, MStatus) VALUES (" +
                                std::to_string(ipcId) + ", " + std::to_string(serverId) + ", " +
                                std::to_string(status) + "); SELECT LAST_INSERT_ID()"));
    }
    // A group owned by client user 1 naming list; its id.
    int Group(const std::string &name, const std::string &list)
    {
        // Name and list are text inside the statement and so go through Quote; the ids in Channel
        // are numbers and need none.
        return std::stoi(Scalar("INSERT INTO orvclient.qmgroup (MNvrGroupName, MNvrIdList, MUserID) VALUES (" +
                                testsupport::Quote(name) + ", " + testsupport::Quote(list) +
                                ", 1); SELECT LAST_INSERT_ID()"));
    }
    // A camera of the servers' database.
    void Camera(int ipcId, int enable = 1, int streamType = 0)
    {
        db_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCIP, MEnable, MStreamType) VALUES (" +
                 std::to_string(ipcId) + ", 'cam" + std::to_string(ipcId) + "', '127.0.0.1', " +
                 std::to_string(enable) + ", " + std::to_string(streamType) + ")");
    }

    // The control message a link entry hands on for the datagram.
    static clientcore::ClientCtrlMsg *Message(const Datagram &d, int serverId, int port)
    {
        // The datagram's code picks the table entry, and the entry gives the message's control
        // type and record size. A code without an entry gives null, so the caller checks before
        // use.
        const clientcore::ServerAnswerInfo *info = clientcore::FindServerAnswer(DatagramCode(d.data(), (int)d.size()));
        if (!info)
            return nullptr;
        return clientcore::NewClientCtrlMsg(info->ctrlType, "127.0.0.1", port, serverId, d.data(), (int)d.size(),
                                            info->recordSize);
    }

    // What was announced since the last call.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> hold(eventLock_);
        std::vector<std::string> out;
        // The swap takes the lines and empties the list under one lock: a line noted by another
        // thread meanwhile lands in this batch or the next, and is neither lost nor doubled.
        out.swap(events_);
        return out;
    }
    void Note(const std::string &line)
    {
        std::lock_guard<std::mutex> hold(eventLock_);
        events_.push_back(line);
    }

    // Members are destroyed in reverse order, so the context goes before the log folder whose path
    // it was given.
    testsupport::TempDir logs_{"logs"};
    std::unique_ptr<clientcore::CClientContext> context_;
    clientcore::CMainFrame::Options options_;
    std::unique_ptr<clientcore::CMainFrame> frame_;

private:
    static std::string Args(std::initializer_list<int> values)
    {
        std::string out;
        // {3, 0} gives "3,0", without spaces; an empty out marks the first value, which gets no
        // comma.
        for (int v : values)
            out += (out.empty() ? "" : ",") + std::to_string(v);
        return out;
    }
    void Record(clientcore::CMainFrame &frame)
    {
        using namespace clientcore;
        // Without a receiver object the lambdas run on the emitting thread.
        CServerEvents *s = &frame.ServerEvents();
        // The lambdas capture this, so the fixture must outlive the connections; they end when the
        // frame's event objects are destroyed.
        QObject::connect(s, &CServerEvents::serverState, [this](int id, int st) {
            Note("serverState(" + Args({id, st}) + ")");
        });
        // The address is left out of the line: port 43000 and result 1 read
        // "serverLoginResult(43000,1)".
        QObject::connect(s, &CServerEvents::serverLoginResult, [this](QString, int port, int ok) {
            Note("serverLoginResult(" + Args({port, ok}) + ")");
        });
        QObject::connect(s, &CServerEvents::probeAnswer, [this](QString, ServerInfoAnswer a) {
            Note(std::string("probeAnswer(") + a.szName + ")");
        });
        QObject::connect(s, &CServerEvents::ipcNetworkDone, [this](int id, int r) {
            Note("ipcNetworkDone(" + Args({id, r}) + ")");
        });
        QObject::connect(s, &CServerEvents::videoEncoderDone, [this](int id) {
            Note("videoEncoderDone(" + Args({id}) + ")");
        });
        QObject::connect(s, &CServerEvents::deviceSearchFinish, [this](int id) {
            Note("deviceSearchFinish(" + Args({id}) + ")");
        });
        QObject::connect(s, &CServerEvents::playbackOpened, [this](int id, int slot, int view, int sync) {
            Note("playbackOpened(" + Args({id, slot, view, sync}) + ")");
        });
        // The line leaves out the first argument and the presets themselves; it holds the count,
        // the total and the part number, in that order.
        QObject::connect(s, &CServerEvents::presetList, [this](int, PresetListAnswer a) {
            Note("presetList(" + Args({a.nCount, a.nTotal, a.nPart}) + ")");
        });
        CDeviceEvents *d = &frame.DeviceEvents();
        QObject::connect(d, &CDeviceEvents::reloadNotice, [this](int id, QString) {
            Note("reloadNotice(" + Args({id}) + ")");
        });
        // Server 2, camera 5, status 1, stream mode 0 and image 3 read "channelAdded(2,5,1,0,3)";
        // the channel's own id is not in the line.
        QObject::connect(d, &CDeviceEvents::channelAdded, [this](NvrChannelRow row, int image) {
            Note("channelAdded(" + Args({row.MNvrID, row.MNvrIpcID, row.MStatus, row.MStreamMode, image}) + ")");
        });
        QObject::connect(d, &CDeviceEvents::channelRemoved, [this](int id, int ch) {
            Note("channelRemoved(" + Args({id, ch}) + ")");
        });
        QObject::connect(d, &CDeviceEvents::cameraAlarm, [this](int ch, int on) {
            Note("cameraAlarm(" + Args({ch, on}) + ")");
        });
        QObject::connect(d, &CDeviceEvents::recordState, [this](int ch, int st) {
            Note("recordState(" + Args({ch, st}) + ")");
        });
        QObject::connect(d, &CDeviceEvents::serverCamerasReloaded, [this](int id) {
            Note("serverCamerasReloaded(" + Args({id}) + ")");
        });
        CLiveEvents *l = &frame.LiveEvents();
        QObject::connect(l, &CLiveEvents::motionAlarm, [this](int ch) { Note("motionAlarm(" + Args({ch}) + ")"); });
        QObject::connect(l, &CLiveEvents::removePendingAlarm, [this](int ch) {
            Note("removePendingAlarm(" + Args({ch}) + ")");
        });
    }

    std::mutex eventLock_;   // guards events_: the consumer, the device service and the test write
    std::vector<std::string> events_;
};
