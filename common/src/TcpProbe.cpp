/*
 * Tests whether a TCP port accepts a connection within a time limit, using a non-blocking connect.
 * It takes a dotted IPv4 address and looks up no names; a bad address or port gives 0.
 */
#include "TcpProbe.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int TcpPortAnswers(const char *ip, int port, int timeoutMs)
{
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    if (!ip || port <= 0 || port > 65535 || inet_pton(AF_INET, ip, &addr.sin_addr) != 1)
        return 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int ok = 0;
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) == 0) {
        ok = 1;
    } else if (errno == EINPROGRESS) {
        struct pollfd p = {fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        // A refused connection ends the poll as well, so SO_ERROR has to tell success from
        // failure.
        if (poll(&p, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
            ok = 1;
    }
    close(fd);
    return ok;
}
