// What the client keeps for this computer alone (the local settings dialog):
// the recording drives and the settings rows of the local qmparam, their
// defaults and bounds, the drives present, and the autostart entry.
#ifndef CLIENTCORE_LOCALSETTINGS_H
#define CLIENTCORE_LOCALSETTINGS_H

#include <string>
#include <vector>

#include <QString>

namespace clientcore {

class CMySQLConfig;

#define MIN_DIR_FREE_SPACE_MB 500
#define MIN_CAROUSEL_SECONDS 5
#define ALARM_AUDIO_CUSTOM 3
#define ALARM_AUDIO_PATH_MAX_BYTES 255
// The program's autostart entry: $XDG_CONFIG_HOME/autostart/deskview.desktop.
#define CLIENT_AUTOSTART_NAME "deskview"

// One drive of the list: "C:", its total size and its free bytes in GB.
struct DriveSpace {
    std::string drive;
    double capacityGB = 0;
    double freeGB = 0;
};

// Every letter the drive map gives a present folder (a mount point only while
// mounted), A to Z; sizes by statvfs of the folder, total and free blocks
// (not only those available to the user); 0 when unreadable.
std::vector<DriveSpace> PartitionScan();
// "%4.2f".
QString GigabyteText(double gigabytes);

// Case-insensitive search of part in text: an empty part gives text, an empty
// or NULL text NULL, else the first place part occurs.
const char *StrStrNoCase(const char *text, const char *part);
// Which drives MDefaultPath checks: each ";" part checks every drive whose
// text occurs in it. An empty path means "C:".
std::vector<bool> CheckedDrives(const std::string &defaultPath, const std::vector<DriveSpace> &drives);
// The checked drives in list order, joined with ";".
std::string JoinDrives(const std::vector<std::string> &checked);

// The edits' rules.
QString FreeSpaceWhileTyping(const QString &text);   // 4 characters or more below 500 become "500"
QString FreeSpaceOnLeave(const QString &text);       // empty or 500 or less become "500"
QString CarouselOnLeave(const QString &text);        // a number below 5 becomes "5"

// The settings rows with their defaults.
struct LocalSettingsValues {
    std::string defaultPath = "C:";   // MDefaultPath
    int dirFreeSpace = MIN_DIR_FREE_SPACE_MB;
    int autoDelOldFile = 0;
    int carouselInterval = 0;         // MCarouselInternal
    int smoothMode = 0;
    int showType = 0;
    int showStreamInfo = 1;
    int directConnectIPC = 0;
    int alarmAudio = 0;
    std::string alarmAudioPath;       // UTF-8
    int alarmPopOut = 0;
    int alarmTop = 0;
    bool autostart = false;           // the autostart entry exists
};

// Reads every row; a missing row keeps its default. A MDirFreeSpace below
// the bound is raised and written back at once.
LocalSettingsValues ReadLocalSettings(CMySQLConfig &db);

// What saving changed that others must hear of at once.
struct LocalSettingsEffects {
    bool reconnectAll = false;        // MDirectConnectIPC changed
    bool smoothModeChanged = false;   // the live camera manager takes the new mode
    std::string recordDrive;          // the first checked drive
};
// Writes every row of the dialog's OK (before holds what was read at opening,
// so rows written only on a change are compared with it). The custom alarm
// path is written only while the custom sound is chosen, and a path over its
// limit is refused (false, nothing written) rather than cut. The autostart
// entry names executable.
bool WriteLocalSettings(CMySQLConfig &db, const LocalSettingsValues &before, const LocalSettingsValues &after,
                        const std::string &executable, LocalSettingsEffects *effects);

} // namespace clientcore

#endif
