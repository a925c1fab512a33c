// The camera module in a process of its own, started as the server program
// starts it: database, drive map, RTSP server with the server's users, then
// the module. The end-to-end camera tests and the benchmark run it where the
// server program does not yet carry the module.
//
//   camhost RTSP_PORT DATA_FOLDER    (database from DESKHUB_DB_*, units from DESKHUB_DRIVE_*)
// Stops on SIGTERM or SIGINT.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "DriveMap.h"
#include "LiveTransmit.h"
#include "StreamrelayNames.h"

static std::atomic<int> g_stop{0};

static void OnSignal(int)
{
    g_stop = 1;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: camhost RTSP_PORT DATA_FOLDER\n");
        return 2;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    DriveMapLoad(argv[2]);
    if (!g_DBConfig.Open(ServerDBSettingsFromEnvironment())) {
        fprintf(stderr, "camhost: database not reached\n");
        return 1;
    }
    CLiveTransmit live;
    if (live.Init(atoi(argv[1])) != 0) {
        fprintf(stderr, "camhost: RTSP port %s not served\n", argv[1]);
        return 1;
    }
    cv_list_t users;
    cv_list_init(&users);
    int count = 0;
    if (g_DBConfig.DBGetAllUser(&users, nullptr, &count) == 0) {
        cv_list_iter_t iter;
        for (UserInfo *u = (UserInfo *)cv_list_first(&users, &iter); u; u = (UserInfo *)cv_list_next(&iter))
            live.AddRTSPUser(u->MUsername, u->MPassword);
    }
    while (cv_list_count(&users) > 0) {
        cv_free(cv_list_get(&users, 0));
        cv_list_remove(&users, 0);
    }
    CIPCControlModule *cameras = new CIPCControlModule(nullptr);
    cameras->SetLiveTransmit(&live);
    cameras->Init();
    printf("READY\n");
    fflush(stdout);
    while (!g_stop)
        usleep(100 * 1000);
    cameras->Uninit();
    delete cameras;
    live.Free();
    g_DBConfig.Close();
    return 0;
}
