/* Logs in the way a program using the library does, in a fresh process, and
 * prints each result: login_sequence PORT_A PORT_B PORT_REFUSING USER PASSWORD */
#include <stdio.h>
#include <stdlib.h>

#include "camkit.h"

/* Walks one process through logins, logouts and restarts in a fixed order, printing a step name,
   its result and the last-error code. Handles and error codes carry over from step to step, so
   moving or adding a call changes the lines after it. */
static void Show(const char *what, int result)
{
    /* The code is read after the call under test, which ran while the arguments were evaluated. */
    printf("%s %d %d\n", what, result, Qm_Sdk_GetLastError());
}

int main(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    int a = atoi(argv[1]), b = atoi(argv[2]), refusing = atoi(argv[3]);
    const char *user = argv[4], *password = argv[5];
    Show("before-init", Qm_Ipc_Login("a", "127.0.0.1", a, user, password, 0));
    Qm_Sdk_Destroy();
    if (Qm_Sdk_Init() != 0)
        return 1;
    int first = Qm_Ipc_Login("a", "127.0.0.1", a, user, password, 0);
    Show("login-a", first);
    Show("login-b", Qm_Ipc_Login("b", "127.0.0.1", b, user, password, 0));
    Show("login-a-again", Qm_Ipc_Login("a2", "127.0.0.1", a, user, password, 0));
    Show("logout-a", Qm_Ipc_Logout(first));
    Show("login-a-after-logout", Qm_Ipc_Login("a", "127.0.0.1", a, user, password, 0));
    Show("login-refused", Qm_Ipc_Login("c", "127.0.0.1", refusing, user, password, 0));
    /* Drops the login b already held, so the next step needs a new handle. */
    Show("login-after-refused", Qm_Ipc_Login("b", "127.0.0.1", b, user, "wrong", 0));
    Show("login-b-again", Qm_Ipc_Login("b", "127.0.0.1", b, user, password, 0));
    Qm_Sdk_Destroy();
    if (Qm_Sdk_Init() != 0)
        return 1;
    /* This handle predates the restart. */
    Show("logout-old-handle", Qm_Ipc_Logout(first));
    Show("login-after-restart", Qm_Ipc_Login("a", "127.0.0.1", a, user, password, 0));
    Qm_Sdk_Destroy();
    return 0;
}
