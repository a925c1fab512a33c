// Our RTSP server relaying one camera the way deskhub does, as a process of
// its own so the benchmark can measure it: the camera is a relayed camera of
// the relay's camera table (read once into its packet store), its main
// stream published as "main1" through the server's factories, every request
// under digest authentication, the table's 50 ms timer running.
//   rtsp_relay_serve CAMERA_URL PORT USER PASSWORD
// Prints "PORT <n>" once it serves; stops on SIGTERM.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LiveTransmit.h"
#include "Streamrelay.h"
#include "StreamrelayManager.h"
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
    CStreamrelayManager relays;
    CStreamrelay *camera = relays.AddCamera(1, "main1", "sub1", 1, L"bench", "127.0.0.1", "", "");
    if (camera == nullptr || camera->OpenMainStreamVideo(argv[1]) != 0) {
        fprintf(stderr, "camera %s did not open\n", argv[1]);
        return 1;
    }
    std::atomic<bool> run{true};
    std::thread timer([&] {
        while (run) {
            relays.OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    CLiveTransmit server;
    if (server.Init(atoi(argv[2])) != 0 || server.AddRTSPUser(argv[3], argv[4]) != 0 ||
        server.AddServerMediaSession(&camera->m_MainTransmit, camera->m_szMainName) != 0) {
        fprintf(stderr, "server did not start\n");
        run = false;
        timer.join();
        return 1;
    }
    printf("PORT %d\n", server.GetPort());
    fflush(stdout);
    while (!g_stop)
        pause();
    server.DeleteServerMediaSession(camera->m_szMainName);
    server.Free();
    run = false;
    timer.join();
    relays.DelAllIpCamera();
    return 0;
}
