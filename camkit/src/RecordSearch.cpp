// Qm_IpcClient_FindFiles: the login's finished local recordings, found by
// walking dir/ORV/<name>+<id>/QM_Record/<day>/ and reading each file name from
// the right (RecordNames), so that a camera name holding "_", "+" or "-" reads
// the same as any other.
#include <dirent.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IpCamera.h"
#include "RecordNames.h"
#include "SdkState.h"
#include "WideText.h"
#include "camkit.h"

namespace camkit {

namespace {

// Packs the fields into one decimal number whose numeric order is time order, provided month to
// second stay within two digits: 2024-03-05 14:07:09 gives 20240305140709. Fourteen digits
// overflow 32 bits, hence the cast before the first multiplication.
int64_t TimeKey(int year, int month, int day, int hour, int minute, int second)
{
    return ((((int64_t)year * 100 + month) * 100 + day) * 100 + hour) * 10000 + minute * 100 + second;
}

// The date digits of TimeKey alone, 20240305 for that example, so it compares only with another
// DayKey.
int64_t DayKey(int year, int month, int day)
{
    return ((int64_t)year * 100 + month) * 100 + day;
}

// The names in folder that are folders (wantFolders) or plain files.
std::vector<std::string> Entries(const std::string &folder, bool wantFolders)
{
    std::vector<std::string> names;
    DIR *d = opendir(folder.c_str());
    // A folder that cannot be opened reads the same as an empty one.
    if (!d)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // stat follows symbolic links, so a link to a folder counts as a folder; an entry that
        // cannot be examined is skipped.
        if (stat((folder + "/" + name).c_str(), &st) != 0)
            continue;
        if (wantFolders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(d);
    // readdir promises no order; sorting here also settles the order of recordings with equal
    // times later on.
    std::sort(names.begin(), names.end());
    return names;
}

// "<camera>+<digits>": a camera folder of that camera name, of any login.
bool IsCameraFolder(const std::string &folder, const std::string &camera)
{
    // The length test demands at least one character after the "+" and keeps the index below in
    // range. For camera "Yard", "Yard+12" passes, "Yard+" is too short, and "Yard+2+12" fails on
    // its second "+".
    if (folder.size() <= camera.size() + 1 || folder.compare(0, camera.size(), camera) != 0 ||
        folder[camera.size()] != '+')
        return false;
    return folder.find_first_not_of("0123456789", camera.size() + 1) == std::string::npos;
}

struct Found {
    int64_t key;
    RecordFileEntry entry;
};

} // namespace

} // namespace camkit

using namespace camkit;

extern "C" {

// Fills the caller's head with the earliest match and chains the others behind it as heap nodes,
// to be freed by Qm_IpcClient_DestroyFindFiles. With a camera folder but no match it returns 0 and
// leaves head untouched.
int Qm_IpcClient_FindFiles(int handle, const char *dir, int recordType, const FindTime *start, const FindTime *end,
                           RecordFileEntry *head)
{
    if (!IsSdkInited())
        return -1;
    if (!dir || !dir[0] || !start || !end || !head)
        return -1;
    int index = SlotIndexOf(handle);
    CameraLoginSlot slot;
    // SlotAt checks the handle again under the lock, so a logout since SlotIndexOf, or its -1,
    // ends here. The disk walk then works on the copy without holding the table lock.
    if (!SlotAt(index, handle, &slot)) {
        SetLastError(CAMKIT_ERR_NO_LOGIN);
        return -1;
    }
    if (recordType == 3)
        recordType = camlink::SAVE_TYPE_AUTO;
    // The recordings carry the camera's name as camlink made it safe for a file name.
    const std::string camera = WideToUtf8(SanitizeNameComponent(Utf8ToWide(slot.name)));
    std::string base = dir;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    base += "/" + WideToUtf8(CAMLINK_PRODUCT_FOLDER);

    const int64_t from = TimeKey(start->year, start->month, start->day, start->hour, start->minute, start->second);
    const int64_t to = TimeKey(end->year, end->month, end->day, end->hour, end->minute, end->second);
    const int64_t fromDay = DayKey(start->year, start->month, start->day);
    const int64_t toDay = DayKey(end->year, end->month, end->day);

    bool anyFolder = false;
    std::vector<Found> found;
    for (const std::string &folder : Entries(base, true)) {
        if (!IsCameraFolder(folder, camera))
            continue;
        // Set before any file is looked at: it separates a camera without a folder (-1) from one
        // without matches (0).
        anyFolder = true;
        const std::string records = base + "/" + folder + "/QM_Record";
        for (const std::string &day : Entries(records, true)) {
            int y, m, d;
            // The parse must come first, since y, m and d have no values until it succeeds. Both
            // boundary days stay in; the time check on each file trims them.
            if (!ParseDayFolder(day, &y, &m, &d) || DayKey(y, m, d) < fromDay || DayKey(y, m, d) > toDay)
                continue;
            for (const std::string &file : Entries(records + "/" + day, false)) {
                RecordName name;
                // A file without its length is still being written (or was never closed).
                if (!ParseRecordName(file, &name) || !name.hasLength || name.camera != camera)
                    continue;
                if (recordType != 0 && name.type != recordType)
                    continue;
                int64_t key = TimeKey(name.year, name.month, name.day, name.hour, name.minute, name.second);
                // Both ends are inclusive, and only the time in the name counts, not the length.
                if (key < from || key > to)
                    continue;
                std::string path = records + "/" + day + "/" + file;
                Found f;
                memset(&f.entry, 0, sizeof f.entry);
                // A path of exactly the array's size is refused too, because the copy below needs
                // one more byte for the terminator.
                if (path.size() >= sizeof f.entry.path) {
                    // A cut path would name another file: left out.
                    SdkLog(1, "FindFiles: %s is longer than %d characters, not listed.", path.c_str(),
                           (int)sizeof f.entry.path - 1);
                    continue;
                }
                f.key = key;
                memcpy(f.entry.path, path.c_str(), path.size() + 1);
                f.entry.year = name.year;
                f.entry.month = name.month;
                f.entry.day = name.day;
                f.entry.hour = name.hour;
                f.entry.minute = name.minute;
                f.entry.second = name.second;
                f.entry.length = name.length;
                f.entry.type = name.type;
                found.push_back(f);
            }
        }
    }
    if (!anyFolder)
        return -1;
    // Stable, so recordings of the same second keep the sorted folder and file order of the walk.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.key < b.key; });
    RecordFileEntry *last = nullptr;
    for (const Found &f : found) {
        RecordFileEntry *entry = last ? (RecordFileEntry *)calloc(1, sizeof(RecordFileEntry)) : head;
        if (!entry)
            break;
        *entry = f.entry;
        // Ending each node before it is linked keeps the list terminated even if a later calloc
        // fails and the loop stops.
        entry->next = nullptr;
        if (last)
            last->next = entry;
        last = entry;
    }
    return 0;
}

// Frees only the nodes behind head, which stays the caller's. head->next must be null or come from
// Qm_IpcClient_FindFiles; it is cleared at the end, so a second call finds nothing to free.
int Qm_IpcClient_DestroyFindFiles(RecordFileEntry *head)
{
    if (!head)
        return 0;
    RecordFileEntry *entry = head->next;
    while (entry) {
        RecordFileEntry *next = entry->next;
        free(entry);
        entry = next;
    }
    head->next = nullptr;
    return 0;
}

} // extern "C"
