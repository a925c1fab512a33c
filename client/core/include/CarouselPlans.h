// Carousel plans (qmcarousel) without their windows: the checks a plan
// passes before it is stored, the enabled mark, the channel list of a plan
// (ids joined by ";", at most 1,023 characters: a plan that does not fit is
// refused, no camera dropped), the set-up tree of every group's servers and
// cameras, and what Start hands to the live page's carousel (the plan's
// channels that are there and enabled, in plan order, and its interval).
//
// Threads: the UI thread.
#ifndef CLIENTCORE_CAROUSELPLANS_H
#define CLIENTCORE_CAROUSELPLANS_H

#include <string>
#include <vector>

#include "DBRecords.h"

namespace clientcore {

class CMainFrame;
class CMySQLConfig;

#define CAROUSEL_MIN_INTERVAL 5
#define CAROUSEL_SPIN_MAX 120
#define CAROUSEL_DEFAULT_INTERVAL 30
#define CAROUSEL_NAME_CHARS 64
#define CAROUSEL_NAME_BYTES 255
#define CAROUSEL_ID_LIST_CHARS 1023

// The interval field's number, trimmed and raised to 5 (larger values stay);
// -1 when the field holds no number.
int CarouselIntervalOf(const std::string &text);
// A click on the dialog's background: the field as it is then shown.
std::string NormaliseCarouselInterval(const std::string &text);

// The list form of the ids, "%d" then ";%d"; false when it would not fit.
bool JoinCarouselIds(const std::vector<int> &ids, std::string *out);
// Each part read as a decimal number (parts that are none are skipped).
std::vector<int> SplitCarouselIds(const char *list);

enum class CarouselPlanCheck {
    Ok,
    Missing,        // no name or no interval: 680000
    NameTooLong,    // over the column's 255 bytes
    Duplicate,      // another plan has the name: 600126
    TooManyIds,     // the cameras do not fit the list
    Failed,         // the table could not be read or written
};

// What the set-up dialog hands over on OK.
struct CarouselPlanInput {
    int editId = 0;              // 0 for a new plan
    std::string name;            // the field's text (UTF-8), not yet trimmed
    std::string interval;        // the field's text
    bool enable = false;
    std::vector<int> channels;   // the checked cameras in tree order
};

// One camera of the set-up tree.
struct CarouselTreeCamera {
    int channelId = 0;
    std::string name;
    int image = 0;               // 1 for an active channel, else 4
};
struct CarouselTreeServer {
    int serverId = 0;
    std::string name;
    std::vector<CarouselTreeCamera> cameras;
};
struct CarouselTreeGroup {
    int groupId = 0;
    std::string name;
    std::vector<CarouselTreeServer> servers;
};

// What Start gives the live page.
struct CarouselStart {
    std::vector<int> channels;
    int seconds = 0;
};

class CCarouselPlans {
public:
    explicit CCarouselPlans(CMySQLConfig &local) : m_Db(local) {}

    // Every plan in id order.
    std::vector<CarouselRow> All();
    bool Get(int id, CarouselRow *row);
    // The plan stored (a new one or the edited one); *id its id.
    CarouselPlanCheck Store(const CarouselPlanInput &in, int *id = nullptr);
    // Every plan but keep gets MIsDefault 0 (keep -1 or 0: all of them).
    int ClearEnabled(int keep);
    // Start's mark: this plan enabled, every other cleared.
    int Enable(int id);
    int Delete(int id);

    // The plan's channels that have a row and are enabled (MStatus not 0),
    // in plan order, each once, and its interval.
    CarouselStart StartOf(const CarouselRow &plan);

private:
    CMySQLConfig &m_Db;
};

// Every group's servers with their cameras enabled on the server (a server
// without a database object, or whose camera rows cannot be read, lists
// none), as the registry holds the groups.
std::vector<CarouselTreeGroup> CarouselSetupTree(CMainFrame &frame);

} // namespace clientcore

#endif
