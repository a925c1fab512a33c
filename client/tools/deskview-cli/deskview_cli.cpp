// deskview-cli: the client's core without a window.
//
//   deskview-cli run [--seconds N]
//       logs in to every server of the local database, synchronises, and
//       prints every event until SIGINT or SIGTERM (or N seconds), then closes
//       as the client does (each server gets its logout).
//   deskview-cli add-server --group NAME --address A [--port P] [--sql-port P]
//                           [--rtsp-port P] --user U [--name N]
//       reads the server account's password from the first line of standard
//       input, stores the server (its password sealed) in the group (made when
//       missing) and handles it as an added server: login, database, channels.
//   deskview-cli search [--seconds N]
//       sends the server search and prints each server that answers.
//   deskview-cli streams [--seconds N]
//       logs in and synchronises, opens the main and sub stream of every
//       channel, counts decoded frames for N seconds (default 5) and prints
//       each stream's count; exit code 0 when every stream decoded.
//   deskview-cli live [--seconds N]
//       logs in and synchronises, then runs the live page's workers over
//       panes without widgets: the views load, the connection check opens
//       and reopens the channels; every pane effect is printed, and each
//       second the frames each started pane has received and the count of
//       camera objects. With --remove-server ID, SIGUSR1 removes that server
//       as the client's device service does when the user deletes it;
//       SIGUSR2 says the local settings changed, as their dialog does when
//       MDirectConnectIPC changes (every channel reopens with its new URLs).
//
// Settings are the client's (README): DESKVIEW_DB_*, DESKVIEW_SERVER_DB_*,
// DESKVIEW_UDP_PORT, DESKVIEW_DISCOVERY_PORT and _GROUP, DESKVIEW_DEATH_CHECKS
// and _LOCAL. Passwords are never taken from the command line.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "CClientContext.h"
#include "CDeviceRegistry.h"
#include "CDeviceService.h"
#include "CLiveWorkers.h"
#include "CMainFrame.h"
#include "CameraManagers.h"
#include "CamlinkNames.h"
#include "ClientSettings.h"
#include "EventPrinter.h"
#include "GroupLists.h"
#include "IpCameraManager.h"
#include "LivePrinter.h"
#include "RowList.h"
#include "StreamUrls.h"

using namespace clientcore;

namespace {

std::atomic<bool> g_Stop{false};
std::atomic<bool> g_RemoveAsked{false};
std::atomic<bool> g_SettingsChanged{false};

void OnSignal(int)
{
    g_Stop = true;
}

void OnRemoveSignal(int)
{
    g_RemoveAsked = true;
}

void OnSettingsSignal(int)
{
    g_SettingsChanged = true;
}

struct Args {
    std::string command;
    std::map<std::string, std::string> values;
    std::string Get(const char *name, const char *fallback = "") const
    {
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
    int Int(const char *name, int fallback) const
    {
        auto it = values.find(name);
        return it == values.end() ? fallback : atoi(it->second.c_str());
    }
};

bool Parse(int argc, char **argv, Args *out)
{
    if (argc < 2)
        return false;
    out->command = argv[1];
    for (int i = 2; i < argc; i++) {
        if (strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc)
            return false;
        out->values[argv[i] + 2] = argv[i + 1];
        i++;
    }
    return true;
}

int Usage()
{
    fprintf(stderr, "usage: deskview-cli run|add-server|search|streams|live [options] (see the program's comment)\n");
    return 2;
}

// Runs the event loop until a signal or the time is up (seconds <= 0: no limit).
void RunLoop(QCoreApplication &app, int seconds)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (g_Stop)
            app.quit();
    });
    poll.start(100);
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, [&] { app.quit(); });
    app.exec();
}

CMainFrame::Options FrameOptions()
{
    CMainFrame::Options o;
    o.db = ReadClientDBSettings();
    o.link.settings = ReadClientLinkSettings();
    return o;
}

int CountChannels(CMySQLConfig &db)
{
    RowList list;
    db.DBGetAllNvrChannel(list.list);
    return list.Count();
}

int Run(QCoreApplication &app, CClientContext &context, const Args &args)
{
    CMainFrame frame(context, FrameOptions());
    EventPrinter printer(frame.ServerEvents(), frame.DeviceEvents(), frame.LiveEvents());
    frame.Start(true);
    PrintLine("ready servers=%d channels=%d", frame.Link().GetServerCount(), CountChannels(context.DB()));
    RunLoop(app, args.Int("seconds", 0));
    frame.Close();
    app.processEvents();
    PrintLine("closed");
    return 0;
}

int AddServer(QCoreApplication &app, CClientContext &context, const Args &args)
{
    std::string group = args.Get("group"), address = args.Get("address"), user = args.Get("user");
    if (group.empty() || address.empty() || user.empty())
        return Usage();
    std::string password;
    std::getline(std::cin, password);
    CMySQLConfig &db = context.DB();

    CMainFrame frame(context, FrameOptions());
    EventPrinter printer(frame.ServerEvents(), frame.DeviceEvents(), frame.LiveEvents());
    frame.Start(true);

    int groupId = db.DBGetGroupIDByName(group.c_str());
    if (groupId < 0) {
        NvrGroupRow g;
        memset(&g, 0, sizeof g);
        snprintf(g.MNvrGroupName, sizeof g.MNvrGroupName, "%s", group.c_str());
        g.MUserID = 1;
        groupId = db.DBAddGroup(&g);
        if (groupId > 0)
            frame.Devices().AddGroup(groupId, group);
    }
    NvrRow row;
    memset(&row, 0, sizeof row);
    snprintf(row.MNvrIP, sizeof row.MNvrIP, "%s", address.c_str());
    snprintf(row.MNvrName, sizeof row.MNvrName, "%s", args.Get("name", address.c_str()).c_str());
    row.MNvrPort = args.Int("port", 33606);
    row.MSqlPort = args.Int("sql-port", 23606);
    row.MRtspPort = args.Int("rtsp-port", 43606);
    snprintf(row.MNvrUser, sizeof row.MNvrUser, "%s", user.c_str());
    snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "%s", password.c_str());
    row.MStatus = 1;
    int serverId = groupId > 0 ? db.DBAddNvrInfo(&row) : -1;
    NvrGroupRow g;
    memset(&g, 0, sizeof g);
    if (serverId <= 0 || db.DBGetGroupByID(groupId, &g) != 0) {
        fprintf(stderr, "deskview-cli: the server could not be stored\n");
        frame.Close();
        return 1;
    }
    std::vector<int> ids = ParseIdList(g.MNvrIdList);
    ids.push_back(serverId);
    if (db.DBModifyGroupNvrIdListByID(groupId, JoinIdList(ids).c_str()) != 0) {
        fprintf(stderr, "deskview-cli: the group's server list could not be written\n");
        frame.Close();
        return 1;
    }
    frame.Devices().AddDevice(serverId, groupId);
    frame.Devices().WaitIdle(60000);
    app.processEvents();
    PrintLine("added server=%d group=%d channels=%d", serverId, groupId, CountChannels(db));
    frame.Close();
    app.processEvents();
    return 0;
}

int Search(QCoreApplication &app, CClientContext &context, const Args &args)
{
    CMainFrame frame(context, FrameOptions());
    EventPrinter printer(frame.ServerEvents(), frame.DeviceEvents(), frame.LiveEvents());
    QObject dialog;
    context.dialogs.Register(DialogSlot::CurDlg, &dialog);
    frame.Start(false);
    frame.Link().SendProbeMsg();
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] { frame.Link().SendProbeMsg(); });
    again.start(1000);
    RunLoop(app, args.Int("seconds", 3));
    context.dialogs.Unregister(DialogSlot::CurDlg, &dialog);
    frame.Close();
    app.processEvents();
    return 0;
}

// Counts a session's decoded pictures.
class FrameCounter : public VideoSessionOwner {
public:
    int DoVideoBuffer(CVideoSession *, unsigned char *, int, int) override
    {
        frames++;
        return 0;
    }
    std::atomic<long> frames{0};
};

int Streams(QCoreApplication &app, CClientContext &context, const Args &args)
{
    CMainFrame frame(context, FrameOptions());
    EventPrinter printer(frame.ServerEvents(), frame.DeviceEvents(), frame.LiveEvents());
    frame.Start(true);
    RowList list;
    context.DB().DBGetAllNvrChannel(list.list);
    struct Open {
        int channel;
        const char *stream;
        StreamUrl url;
        std::unique_ptr<CUrlVideoSession> session;
        std::unique_ptr<FrameCounter> counter;
        bool opened;
    };
    std::vector<Open> opens;
    for (const NvrChannelRow &c : list.Rows<NvrChannelRow>())
        for (int stream = 0; stream < 2; stream++) {
            Open o;
            o.channel = c.MNvrChannelID;
            o.stream = stream == 0 ? "main" : "sub";
            o.url = BuildStreamUrl(frame.Databases(), context.DB(), c, stream, &frame.LiveEvents());
            o.session.reset(new CUrlVideoSession());
            o.counter.reset(new FrameCounter());
            o.opened = !o.url.Empty() && o.session->VideoInit(o.counter.get(), o.url.url.c_str(), 1) == 0;
            // A session decodes only once asked to.
            if (o.opened)
                o.session->SetDecodeEnbale(1);
            opens.push_back(std::move(o));
        }
    RunLoop(app, args.Int("seconds", 5));
    int decoded = 0;
    for (Open &o : opens) {
        long frames = o.counter->frames.load();
        PrintLine("stream channel=%d stream=%s opened=%d frames=%ld url=%s", o.channel, o.stream, o.opened ? 1 : 0,
                  frames, o.url.logUrl.c_str());
        if (frames > 0)
            decoded++;
        if (o.opened)
            o.session->VideoFree();
    }
    PrintLine("streams decoded=%d of %d", decoded, (int)opens.size());
    frame.Close();
    app.processEvents();
    return !opens.empty() && decoded == (int)opens.size() ? 0 : 1;
}

int Live(QCoreApplication &app, CClientContext &context, const Args &args)
{
    if (StartCameraManagers() != 0) {
        fprintf(stderr, "deskview-cli: the camera managers cannot start\n");
        return 1;
    }
    int code = 0;
    {
        CMainFrame frame(context, FrameOptions());
        EventPrinter printer(frame.ServerEvents(), frame.DeviceEvents(), frame.LiveEvents());
        frame.Start(true);
        context.bLoginSuccess = 1;
        LivePrinter panes;
        std::unique_ptr<ILiveWorkers> workers = MakeLiveWorkers(frame, panes);
        workers->Start();
        workers->RequestLoadViews();
        PrintLine("live started channels=%d", CountChannels(context.DB()));
        // The camera objects of every channel the client has had.
        std::set<int> seen;
        QTimer frames;
        QObject::connect(&frames, &QTimer::timeout, [&] {
            panes.PrintFrames();
            RowList list;
            context.DB().DBGetAllNvrChannel(list.list);
            for (const NvrChannelRow *r : list.RowPointers<NvrChannelRow>())
                seen.insert(r->MNvrChannelID);
            camlink::CIpCameraManager *manager = LiveCameraManager();
            int cameras = 0;
            for (int id : seen)
                cameras += manager && manager->GetIpCamera(id) ? 1 : 0;
            PrintLine("cameras count=%d", cameras);
        });
        frames.start(1000);
        const int removed = args.Int("remove-server", 0);
        if (removed > 0)
            signal(SIGUSR1, OnRemoveSignal);
        signal(SIGUSR2, OnSettingsSignal);
        QTimer asked;
        QObject::connect(&asked, &QTimer::timeout, [&] {
            if (g_SettingsChanged.exchange(false)) {
                context.bLocalSettingsChanged = 1;
                PrintLine("local settings changed");
            }
            if (removed > 0 && g_RemoveAsked.exchange(false)) {
                frame.Devices().DeleteDevice(removed, frame.Registry().GroupOfServer(removed));
                PrintLine("server removal server=%d", removed);
            }
        });
        asked.start(100);
        RunLoop(app, args.Int("seconds", 0));
        workers->Stop();
        panes.DetachAll();
        frame.Close();
        app.processEvents();
        PrintLine("closed");
    }
    StopCameraManagers();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    Args args;
    if (!Parse(argc, argv, &args))
        return Usage();
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    CClientContext context;
    bool local = OpenLocalDatabase(context.DB(), ReadClientDBSettings());
    if (!local && args.command != "search") {
        fprintf(stderr, "deskview-cli: the client's database cannot be opened\n");
        return 1;
    }
    if (args.command == "run")
        return Run(app, context, args);
    if (args.command == "add-server")
        return AddServer(app, context, args);
    if (args.command == "search")
        return Search(app, context, args);
    if (args.command == "streams")
        return Streams(app, context, args);
    if (args.command == "live")
        return Live(app, context, args);
    return Usage();
}
