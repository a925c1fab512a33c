// How pages reach a server: its database object, and the short notices that
// tell it to reload. The main frame provides them (it holds the server
// databases and the server link); until one is set, pages see no server.
//
// A database comes as a shared lease: the frame may close a server's slot on
// another thread while a page still runs a statement, and the object lives
// until the last lease goes.
#ifndef CLIENTCORE_SERVERACCESS_H
#define CLIENTCORE_SERVERACCESS_H

#include <memory>

namespace clientcore {

class CMySQLConfig;

using ServerDB = std::shared_ptr<CMySQLConfig>;

class IServerAccess {
public:
    virtual ~IServerAccess() = default;
    // The server's open database, or none; with online 1 only while the
    // server is connected.
    virtual ServerDB GetServerDB(int serverId, int online) = 0;
    // Tells the server its users changed; 0, or -1 when it cannot be told.
    virtual int SendUserChangedMsgToServer(int serverId) = 0;
    // Asks the server to delete a recording file and its row (command 73);
    // 0 when sent, -1 when it cannot be.
    virtual int SendDeleteRecordFileMsgToServer(int serverId, int fileId)
    {
        (void)serverId, (void)fileId;
        return -1;
    }
};

// Set by the main frame once, cleared before it goes; called on the window thread.
void SetServerAccess(IServerAccess *access);
IServerAccess *GetServerAccess();

} // namespace clientcore

#endif
