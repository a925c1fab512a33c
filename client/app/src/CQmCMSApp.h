// The client program's application object: prepares the process, keeps one
// client per desktop, waits for a network address, opens the client's
// database, logs a user in and runs the main window until the program is
// told to end (the window's close, SIGTERM, SIGINT, SIGHUP, the local
// settings' reboot answer). Every end goes through the frame's close order.
#ifndef DESKVIEW_CQMCMSAPP_H
#define DESKVIEW_CQMCMSAPP_H

namespace deskview {

// The program's name for its lock file and come-forward socket.
#define DESKVIEW_INSTANCE_NAME "deskview"
#define DESKVIEW_CAPTION "Quillmark ORV Pro"
// How long a second start waits for the first to answer.
#define COME_FORWARD_WAIT_MS 200

class CQmCMSApp {
public:
    // The whole program; its exit code: 0 after a normal end, a second start
    // and "/shutdown"; 1 when the start failed (no network address, no
    // database, no user table).
    int Run(int argc, char **argv);
};

} // namespace deskview

#endif
