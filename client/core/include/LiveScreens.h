// The live screens on the other monitors without widgets: the pane counts
// their bar offers, the screen's stored count and pane contents (qmmonitor,
// qmmonitorviewinfo), and the rules of the cameras-to-live-screen dialog
// (its choice records and its tree of groups, servers and cameras).
//
// Everything here runs on the UI thread.
#ifndef CLIENTCORE_LIVESCREENS_H
#define CLIENTCORE_LIVESCREENS_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace clientcore {

class CMySQLConfig;

#define LIVE_SCREEN_BAR_HEIGHT 50
#define LIVE_SCREEN_MONITOR_TYPE 1

// ---- the bar ---------------------------------------------------------------------------

// The shown buttons left to right (1114 opens the menu of more counts).
struct LiveScreenButton {
    int id;
    int count;    // 0: the menu button
    int bitmap;
};
extern const LiveScreenButton kLiveScreenButtons[7];
// The bar's hidden buttons (they stay behind the shown ones).
extern const int kLiveScreenHiddenButtons[5];

// Menu 465.
struct LiveScreenMenuItem {
    int command;
    const wchar_t *text;
    int count;
};
extern const LiveScreenMenuItem kLiveScreenMenu[8];

// A count the bar's buttons or its menu set.
bool LiveScreenOffersCount(int count);
// A stored count as the screen takes it: one the bar offers, else 1.
int LiveScreenViewCount(int stored);

// ---- stored rows -----------------------------------------------------------------------

// The count of the monitor's live-screen row; 1 when it does not read or is not above 0.
int ReadLiveScreenViewCount(CMySQLConfig &db, int monitor);
// The row takes count when it reads and differs.
void StoreLiveScreenViewCount(CMySQLConfig &db, int monitor, int count);
// The channel stored for a position, 0 for none.
int ReadLiveScreenView(CMySQLConfig &db, int monitor, int position);
// The monitor's rows become views (position, channel above 0). The new rows go
// in before the old ones go, so a save that fails keeps the screen's old rows
// (and leaves none of its new ones). True when saved.
bool SaveLiveScreenViews(CMySQLConfig &db, int monitor, const std::vector<std::pair<int, int>> &views);

// ---- the cameras-to-live-screen dialog ------------------------------------------------------

enum { LIVE_CAM_KEPT = 0, LIVE_CAM_CHOSEN = 1, LIVE_CAM_REMOVED = -1 };

struct LiveScreenCamInfo {
    int channelId = 0;
    int position = -1;   // the pane's position at opening; -1 chosen in the dialog
    int state = LIVE_CAM_KEPT;
};

// The dialog's records, up to the screen's pane count chosen.
class CLiveScreenCamChoice {
public:
    explicit CLiveScreenCamChoice(int limit) : m_nLimit(limit) {}
    int Limit() const { return m_nLimit; }
    // A camera the screen shows at opening.
    void AddShown(int channelId, int position);
    int ChosenCount() const;
    bool Full() const { return ChosenCount() >= m_nLimit; }
    // One camera (an active channel): a removed one comes back, a new one is
    // chosen. False when full or already chosen.
    bool Add(int channelId);
    // Active cameras in order until the limit; the number taken.
    int AddAll(const std::vector<int> &channels);
    // A kept camera is marked removed, a chosen one forgotten.
    void Remove(int channelId);
    void RemoveAll();
    bool IsListed(int channelId) const;
    // Records shown in the list (not removed), in order.
    std::vector<LiveScreenCamInfo> Listed() const;
    // What OK does: first these leave the screen, then those are placed.
    std::vector<int> ToRemove() const;
    std::vector<int> ToAdd() const;

private:
    LiveScreenCamInfo *Find(int channelId);
    int m_nLimit;
    std::vector<LiveScreenCamInfo> m_Records;
};

// The tree the dialog offers, images as the shared tree strip's.
enum {
    LIVE_CAM_IMAGE_SERVER = 0,
    LIVE_CAM_IMAGE_CAMERA = 1,
    LIVE_CAM_IMAGE_CAMERA_OFF = 4,
    LIVE_CAM_IMAGE_SERVER_LOST = 5,
    LIVE_CAM_IMAGE_SERVER_OFF = 6,
    LIVE_CAM_IMAGE_GROUP = 7,
};
struct LiveScreenTreeCamera {
    int channelId = 0;
    int status = 0;       // the channel's MStatus (1: may be added)
    std::string name;     // MNvrIpcName, UTF-8
    int image = LIVE_CAM_IMAGE_CAMERA;
};
struct LiveScreenTreeServer {
    int serverId = 0;
    std::string name;
    int image = LIVE_CAM_IMAGE_SERVER;
    std::vector<LiveScreenTreeCamera> cameras;
};
struct LiveScreenTreeGroup {
    int groupId = 0;
    std::string name;
    std::vector<LiveScreenTreeServer> servers;
};
// Groups, their servers and those servers' cameras from the local database.
// A disabled server has no cameras; listed(channel) says a camera has a
// record: cameras go to the top of their server until the first such one is
// met, to the end from then on. A read that fails leaves that branch empty.
std::vector<LiveScreenTreeGroup> ReadLiveScreenTree(CMySQLConfig &db, const std::function<bool(int)> &listed);
// The active cameras below a group or server, in tree order.
std::vector<int> ActiveCameras(const LiveScreenTreeServer &server);
std::vector<int> ActiveCameras(const LiveScreenTreeGroup &group);

} // namespace clientcore

#endif
