/*
 * Loads and saves the client's local settings as named parameter rows and holds the rules its
 * settings dialog applies to typed values. ReadLocalSettings fills one value set; after editing,
 * WriteLocalSettings takes that set and the new one, stores the new values and reports what the
 * caller has to act on. PartitionScan supplies the drives on offer, and CheckedDrives and
 * JoinDrives translate between drive check marks and the semicolon-separated path text. The
 * functions share no state: the database is passed in with each call.
 */
#include "LocalSettings.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "DriveMap.h"
#include "ProgramServices.h"
#include "cv_common.h"

namespace clientcore {

namespace {

const double kGigabyte = 1024.0 * 1024.0 * 1024.0;

bool IsFolder(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ReadInt(CMySQLConfig &db, const char *name, int *value)
{
    db.DBGetParamInt(name, value);
}

void ReadText(CMySQLConfig &db, const char *name, std::string *value)
{
    // Starts empty and is copied only when the read returns 0, so a failed read leaves the
    // caller's default in place.
    char text[256] = "";
    if (db.DBGetParam(name, text) == 0)
        *value = text;
}

// The rows written only when they changed.
void WriteIfChanged(CMySQLConfig &db, const char *name, int before, int after)
{
    if (before != after)
        db.DBSetParamInt(name, after);
}

} // namespace

// Lists the mapped drives whose folder exists and which can be written, in the order of
// DriveMapLetters.
std::vector<DriveSpace> PartitionScan()
{
    std::vector<DriveSpace> drives;
    for (char letter : DriveMapLetters()) {
        std::string folder = DriveFolder(letter);
        if (!IsFolder(folder) || !DriveIsWritable(letter))
            continue;
        DriveSpace d;
        d.drive = std::string(1, letter) + ":";
        struct statvfs vfs;
        // A drive whose sizes can't be read is still listed, with the sizes a new DriveSpace
        // starts with.
        if (statvfs(folder.c_str(), &vfs) == 0) {
            // The cast comes first so that the multiplication runs in floating point and can't
            // overflow: 26214400 blocks of 4096 bytes give 100 GB.
            d.capacityGB = (double)vfs.f_blocks * vfs.f_frsize / kGigabyte;
            d.freeGB = (double)vfs.f_bfree * vfs.f_frsize / kGigabyte;
        }
        drives.push_back(d);
    }
    // The program's current folder is never changed by the scan; the line says
    // which drive holds it, as the dialog's debug output always did.
    char cwd[4096];
    std::string current = getcwd(cwd, sizeof cwd) ? LocalToDrivePath(cwd) : std::string();
    // Prints the drive as a number counted from A = 1, so C: gives 3; 0 means that the folder has
    // no drive path.
    cv_debug_print("====PartitionScan==curdrive:%d===", current.empty() ? 0 : toupper(current[0]) - 'A' + 1);
    return drives;
}

QString GigabyteText(double gigabytes)
{
    return QString::asprintf("%4.2f", gigabytes);
}

// An empty part matches at the start of the text, and that test comes first. A hit points into the
// caller's text, so it lives no longer than that text.
const char *StrStrNoCase(const char *text, const char *part)
{
    if (!part || !*part)
        return text;
    if (!text || !*text)
        return nullptr;
    size_t n = strlen(part);
    for (const char *p = text; *p; p++)
        if (strncasecmp(p, part, n) == 0)
            return p;
    return nullptr;
}

// The result runs parallel to drives. With drives C:, D: and E:, the path "C:;d:/rec" gives true,
// true, false, since a part needs only to contain the drive's text in either case.
std::vector<bool> CheckedDrives(const std::string &defaultPath, const std::vector<DriveSpace> &drives)
{
    std::vector<bool> checked(drives.size(), false);
    std::string path = defaultPath.empty() ? std::string("C:") : defaultPath;
    size_t start = 0;
    // Equality is allowed so that a path ending in ';' yields one last empty part, which matches
    // nothing, and the loop then leaves by the break.
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (size_t i = 0; i < drives.size(); i++)
            if (!part.empty() && StrStrNoCase(part.c_str(), drives[i].drive.c_str()))
                checked[i] = true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return checked;
}

std::string JoinDrives(const std::vector<std::string> &checked)
{
    std::string joined;
    for (const std::string &d : checked) {
        if (!joined.empty())
            joined += ';';
        joined += d;
    }
    return joined;
}

// Shorter text is left alone, because a minimum forced on the first digits would make larger
// numbers impossible to type.
QString FreeSpaceWhileTyping(const QString &text)
{
    if (text.size() >= 4 && text.toInt() < MIN_DIR_FREE_SPACE_MB)
        return QString::number(MIN_DIR_FREE_SPACE_MB);
    return text;
}

// Text that isn't a number converts to 0. An equal value is rewritten too, which drops leading
// zeros.
QString FreeSpaceOnLeave(const QString &text)
{
    if (text.isEmpty() || text.toInt() <= MIN_DIR_FREE_SPACE_MB)
        return QString::number(MIN_DIR_FREE_SPACE_MB);
    return text;
}

QString CarouselOnLeave(const QString &text)
{
    // Empty text stays empty here, unlike in FreeSpaceOnLeave.
    if (!text.isEmpty() && text.toInt() < MIN_CAROUSEL_SECONDS)
        return QString::number(MIN_CAROUSEL_SECONDS);
    return text;
}

LocalSettingsValues ReadLocalSettings(CMySQLConfig &db)
{
    LocalSettingsValues v;
    ReadText(db, "MDefaultPath", &v.defaultPath);
    // This fallback is only in the returned values, while a too small free space below is also
    // corrected in the database.
    if (v.defaultPath.empty())
        v.defaultPath = "C:";
    ReadInt(db, "MDirFreeSpace", &v.dirFreeSpace);
    if (v.dirFreeSpace < MIN_DIR_FREE_SPACE_MB) {
        v.dirFreeSpace = MIN_DIR_FREE_SPACE_MB;
        db.DBSetParamInt("MDirFreeSpace", v.dirFreeSpace);
    }
    ReadInt(db, "MAutoDelOldFile", &v.autoDelOldFile);
    ReadInt(db, "MCarouselInternal", &v.carouselInterval);
    ReadInt(db, "MSmoothMode", &v.smoothMode);
    ReadInt(db, "MShowType", &v.showType);
    ReadInt(db, "MShowStreamInfo", &v.showStreamInfo);
    ReadInt(db, "MDirectConnectIPC", &v.directConnectIPC);
    ReadInt(db, "MAlarmAudio", &v.alarmAudio);
    ReadText(db, "MAlarmAudioPath", &v.alarmAudioPath);
    ReadInt(db, "MAlarmPopOut", &v.alarmPopOut);
    ReadInt(db, "MAlarmTop", &v.alarmTop);
    // Autostart has no parameter row; the autostart entry itself is the record.
    v.autostart = AutostartEntryExists(CLIENT_AUTOSTART_NAME) != 0;
    return v;
}

// Both refusals come before the first write, so false means that nothing was stored and effects
// was not touched.
bool WriteLocalSettings(CMySQLConfig &db, const LocalSettingsValues &before, const LocalSettingsValues &after,
                        const std::string &executable, LocalSettingsEffects *effects)
{
    if (after.defaultPath.empty())
        return false;
    bool customSound = after.alarmAudio == ALARM_AUDIO_CUSTOM;
    if (customSound && after.alarmAudioPath.size() > ALARM_AUDIO_PATH_MAX_BYTES)
        return false;
    LocalSettingsEffects e;
    db.DBSetParam("MDefaultPath", after.defaultPath.c_str());
    ClientDebugPrint(1, "==============Recording Save dir is:%s", after.defaultPath.c_str());
    // The first listed drive becomes the recording drive: "D:;E:" gives "D:", and a path without
    // ';' is taken whole.
    e.recordDrive = after.defaultPath.substr(0, after.defaultPath.find(';'));
    ClientDebugPrint(1, "=======Current Driver is:%s", e.recordDrive.c_str());
    db.DBSetParamInt("MDirFreeSpace", after.dirFreeSpace < MIN_DIR_FREE_SPACE_MB ? MIN_DIR_FREE_SPACE_MB
                                                                                 : after.dirFreeSpace);
    db.DBSetParamInt("MAutoDelOldFile", after.autoDelOldFile);
    // Written even when the choice did not change, so the entry follows the current executable
    // path.
    if (after.autostart)
        WriteAutostartEntry(CLIENT_AUTOSTART_NAME, executable);
    else
        DeleteAutostartEntry(CLIENT_AUTOSTART_NAME);
    db.DBSetParamInt("MCarouselInternal", after.carouselInterval);
    db.DBSetParamInt("MAlarmTop", after.alarmTop);
    db.DBSetParamInt("MAlarmAudio", after.alarmAudio);
    // With another sound chosen, the stored custom path is kept for a later return to it.
    if (customSound)
        db.DBSetParam("MAlarmAudioPath", after.alarmAudioPath.c_str());
    db.DBSetParamInt("MAlarmPopOut", after.alarmPopOut);
    if (after.directConnectIPC != before.directConnectIPC) {
        db.DBSetParamInt("MDirectConnectIPC", after.directConnectIPC);
        e.reconnectAll = true;
    }
    WriteIfChanged(db, "MShowType", before.showType, after.showType);
    WriteIfChanged(db, "MShowStreamInfo", before.showStreamInfo, after.showStreamInfo);
    if (after.smoothMode != before.smoothMode) {
        db.DBSetParamInt("MSmoothMode", after.smoothMode);
        e.smoothModeChanged = true;
    }
    if (effects)
        *effects = e;
    return true;
}

} // namespace clientcore
