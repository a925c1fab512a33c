// The start-up synchronisation, without its wait window: the group lists
// cleaned, every server logged in and its database opened, servers in no
// group removed, the viewer accounts' camera lists cleaned on their servers,
// and the local channels brought in line with each server's cameras.
//
// Nothing is deleted or written back on what a failed read gave, and a
// server whose database does not open keeps its channels and favourites: it
// is marked disconnected, and its first login answer with the database open
// again runs its reload.
#ifndef CSTARTUPSYNC_H
#define CSTARTUPSYNC_H

namespace clientcore {

class CMainFrame;

class CStartupSync {
public:
    explicit CStartupSync(CMainFrame &frame) : m_Frame(frame) {}

    // Every step in order, on the caller's thread.
    void Run();

    // The steps.
    void CleanGroups();
    void ConnectServers();
    void OpenDatabases();
    void RemoveUngroupedServers();
    void CleanViewerAccounts();
    void SyncChannels();

private:
    void SyncServerChannels(int serverId);

    CMainFrame &m_Frame;
};

} // namespace clientcore

#endif
