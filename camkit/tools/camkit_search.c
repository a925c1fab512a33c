/* camkit_search [ROUNDS]: runs the LAN search the way a program using the
 * library does, ROUNDS times (default 1). Each round starts the library, starts
 * a search, asks for a second one at once, and ends the library, which waits
 * for the search. It prints per round
 *   "SEARCH <rc> <second rc> <last error>"
 *   "DEVICE <ip> <port> <mac or -> | <name> | <model>"   (one per callback)
 *   "END <devices>"
 * and at last "LATE <callbacks after their round's end>". */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "camkit.h"

static volatile int g_ended = 0;
static int g_late = 0;
static int g_devices = 0;

static int OnDevice(const SearchDeviceInfo *info, void *user)
{
    (void)user;
    if (g_ended) {
        g_late++;
        return 0;
    }
    g_devices++;
    printf("DEVICE %s %d %s | %s | %s\n", info->ip, info->port, info->mac[0] ? info->mac : "-", info->name,
           info->model);
    fflush(stdout);
    return 0;
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 1;
    for (int r = 0; r < rounds; r++) {
        if (Qm_Sdk_Init() != 0)
            return 1;
        g_ended = 0;
        g_devices = 0;
        int rc = Qm_Sdk_SearchIpc(OnDevice, NULL);
        int second = Qm_Sdk_SearchIpc(OnDevice, NULL);
        printf("SEARCH %d %d %d\n", rc, second, Qm_Sdk_GetLastError());
        fflush(stdout);
        Qm_Sdk_Destroy();
        g_ended = 1;
        printf("END %d\n", g_devices);
        fflush(stdout);
    }
    usleep(500 * 1000);
    printf("LATE %d\n", g_late);
    return 0;
}
