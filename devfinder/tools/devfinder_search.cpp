// devfinder_search [TIMEOUT RETRIES [SEARCHES]]: runs the device search (as
// often as asked, one after the other) and prints one line per search
// "SEARCH <result> <count>" followed by one line per record:
// "DEVICE <ip> <port> <mac> <uuid> | <name> | <model> | <sw> | <hw>".
#include <stdio.h>
#include <stdlib.h>

#include "CDevfinder.h"

int main(int argc, char **argv)
{
    int timeout = argc > 1 ? atoi(argv[1]) : 2;
    int retries = argc > 2 ? atoi(argv[2]) : 5;
    int searches = argc > 3 ? atoi(argv[3]) : 1;
    CDevfinder finder;
    for (int s = 0; s < searches; s++) {
        QmDeviceList *list = nullptr;
        int count = -1;
        int rc = finder.LoadDevice(&list, &count, timeout, retries);
        printf("SEARCH %d %d %s\n", rc, count, list ? "block" : "none");
        for (int i = 0; list && i < count; i++)
            printf("DEVICE %s %d %s %s | %s | %s | %s | %s\n", list[i].szIP, list[i].nPort, list[i].szMac[0] ? list[i].szMac : "-",
                   list[i].szUUID, list[i].szName, list[i].szModel, list[i].szSoftwareVer, list[i].szHardwareVer);
        finder.DeleteData(list);
        fflush(stdout);
    }
    return 0;
}
