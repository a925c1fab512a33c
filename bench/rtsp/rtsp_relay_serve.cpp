// Our RTSP server relaying one camera, as a process of its own so the
// benchmark can measure it: the camera is read once into the relay's packet
// store and published as "main1".
//   rtsp_relay_serve CAMERA_URL PORT USER PASSWORD
// Prints "PORT <n>" once it serves; stops on SIGTERM.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "LiveTransmit.h"
#include "RtspTestSource.h"
#include "StreamrelayNames.h"

static volatile sig_atomic_t g_stop = 0;
static void OnSignal(int) { g_stop = 1; }

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s CAMERA_URL PORT USER PASSWORD\n", argv[0]);
        return 2;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    RtspTestSource source;
    if (!source.Open(argv[1])) {
        fprintf(stderr, "camera: %s\n", source.error.c_str());
        return 1;
    }
    CLiveTransmit server;
    if (server.Init(atoi(argv[2])) != 0 || server.AddRTSPUser(argv[3], argv[4]) != 0 ||
        server.AddServerMediaSession(&source.Transmit(), "main1") != 0) {
        fprintf(stderr, "server did not start\n");
        return 1;
    }
    printf("PORT %d\n", server.GetPort());
    fflush(stdout);
    while (!g_stop)
        pause();
    server.DeleteServerMediaSession("main1");
    server.Free();
    source.Close();
    return 0;
}
