// The import of a backup folder into the client's own database: its Info.db
// lines of the four known shapes applied through the data layer (never run as
// statements), the qmimport row pointed at the folder. Window thread; the
// page lists the backups again afterwards.
#ifndef CLIENTCORE_BACKUPIMPORT_H
#define CLIENTCORE_BACKUPIMPORT_H

#include <string>

namespace clientcore {

class CMySQLConfig;

// "Failed to import! Please select the previous export folder..."
const int kImportNoIndex = 900210;

struct ImportStats {
    int applied = 0;     // lines applied
    int ignored = 0;     // lines of no known shape, or too long
    int failed = 0;      // known lines the database refused
    int devId = 0;       // the id the backup got (its stamp, or a free one)
};

// 0; kImportNoIndex without an Info.db; -1 when the folder's path does not
// fit a qmimport row. A backup whose id belongs to another folder's import
// gets a free id; importing the same folder again replaces its rows.
int ImportBackupFolder(CMySQLConfig &db, const std::string &folder, ImportStats *stats = nullptr);

} // namespace clientcore

#endif
