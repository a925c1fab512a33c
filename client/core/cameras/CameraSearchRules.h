// The camera search's rules without widgets: the progress of a search run,
// the wait for the server's credential checks of the ticked cameras, and the
// camera row written for an accepted check. The dialog (client/ui/cameras)
// shows what these say; the row order is the LAN server search's
// (SearchRowOrder).
#ifndef CLIENTCORE_CAMERASEARCHRULES_H
#define CLIENTCORE_CAMERASEARCHRULES_H

#include "DBRecords.h"

namespace clientcore {

// Timer ids and periods of the search dialog.
enum {
    CAMERA_SEARCH_PROGRESS_TIMER = 1000,
    CAMERA_SEARCH_BUTTONS_TIMER = 1001,
    CAMERA_SEARCH_ADD_TIMER = 1002,
    CAMERA_SEARCH_PROGRESS_MS = 850,
    CAMERA_SEARCH_BUTTONS_MS = 1000,
    CAMERA_SEARCH_ADD_POLL_MS = 50,
    CAMERA_SEARCH_TICK_LIMIT = 70,     // about 60 s without the server's answer
    CAMERA_SEARCH_FIRST_POLLS = 240,   // per request at first
    CAMERA_SEARCH_LATER_POLLS = 160,   // per still unchecked request after a batch of results
};

// One run of the search, from its start (opening or Rescan) to its end.
// Called on every tick of the 850 ms timer and when the server answers.
class CameraSearchRun {
public:
    enum class TickResult {
        Running,   // the bar shows Progress()
        Finished,  // the bar at 100: the buttons come back, the result loads
    };
    void Start();
    // The server's 131 for this run.
    void ServerAnswered() { m_nProgress = 100; }
    // Stop while running: finished, and what the server writes later is not loaded.
    void Stop();
    TickResult Tick();

    bool Running() const { return m_bRunning; }
    int Progress() const { return m_nProgress; }
    // What the bar shows after the last tick.
    int Shown() const { return m_nShown; }
    int Ticks() const { return m_nTicks; }
    // Button 918 may be pressed (20 or more).
    bool StopEnabled() const { return m_nProgress >= 20; }

private:
    int m_nTicks = 0;
    int m_nProgress = 0;
    int m_nShown = 0;
    bool m_bRunning = false;
};

// The wait for the server's checks of the requests one OK inserted, one poll
// every 50 ms: 240 polls per request at first, 160 per still unchecked
// request after each batch of results. unchecked is the number of those
// requests the server has not checked yet (-1 when none of them is left).
class CameraAddWait {
public:
    explicit CameraAddWait(int requests);
    // One poll: true when results came in and are to be applied now (some
    // checks answered since the last batch, or all of them).
    bool Poll(int unchecked);
    // No request left to wait for, or the budget spent.
    bool Finished() const { return m_nPoll >= m_nBudget || m_nTotal < 1; }
    int Total() const { return m_nTotal; }
    int Budget() const { return m_nBudget; }
    int PollNumber() const { return m_nPoll; }

private:
    int m_nTotal;
    int m_nBudget;
    int m_nPoll = 0;
};

// The ONVIF camera row an accepted check of address, port, user and password
// becomes (its model from the server), named by its address.
IpcDevInfo MakeSearchedCameraRow(const OnvifCheckInfo &check);

// The request a ticked row sends to the server's check.
OnvifCheckInfo MakeSearchCheckRequest(const char *clientIp, const OnvifSearchInfo &found, const char *user,
                                      const char *password);

} // namespace clientcore

#endif
