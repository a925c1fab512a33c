/*
 * Brings the index of a backup folder into the client's database. ReadIndexLines delivers the
 * lines of Info.db, ParseIndexLine turns each into a typed record, and the switch calls the
 * matching database method, so no statement text from the file is executed. The device id of each
 * line first passes through idOf, which keeps the backups of different folders apart. Lines are
 * applied one by one in file order, and a failed line neither stops the rest nor undoes the
 * earlier ones.
 */
#include "BackupImport.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <vector>

#include "BackupIndex.h"
#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "DBRecords.h"
#include "RowList.h"

namespace clientcore {

namespace {

std::vector<ImportRow> AllImports(CMySQLConfig &db)
{
    std::vector<ImportRow> rows;
    RowList list;
    if (list.list)
        db.DBGetAllImport(-1, list.list);
    for (const ImportRow &r : list.Rows<ImportRow>())
        rows.push_back(r);
    return rows;
}

} // namespace

// Returns 0 once the index was read, even if single lines failed; the counts in stats tell. A path
// that is too long gives -1, a missing index kImportNoIndex.
int ImportBackupFolder(CMySQLConfig &db, const std::string &chosen, ImportStats *stats)
{
    ImportStats local;
    ImportStats &st = stats ? *stats : local;
    st = ImportStats();
    std::string folder = chosen;
    // The path identifies the backup, so "/a/b//" and "/a/b" must both become "/a/b/". A lone "/"
    // is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string impPath = folder + "/";
    const std::string name = folder.substr(folder.rfind('/') + 1);
    // Used for its field sizes only. A shortened path would not match the folder at the next
    // import, so it is refused here.
    ImportRow probe;
    if (impPath.size() >= sizeof probe.MImpPath || name.size() >= sizeof probe.MDevName) {
        ClientDebugPrint(1, "import %s: the folder's path is too long for a backup", folder.c_str());
        return -1;
    }

    // The ids of the file mapped to the ids the backup gets: its own again
    // when this folder was imported before, a free one when another folder's
    // backup holds it, so no import ever removes another backup's rows.
    const std::vector<ImportRow> imports = AllImports(db);
    // Remembers each answer, so the delete and insert lines of one id all reach the same new id.
    std::map<int, int> ids;
    auto idOf = [&](int x) {
        auto known = ids.find(x);
        if (known != ids.end())
            return known->second;
        int y = x;
        bool mine = false, other = false;
        for (const ImportRow &r : imports) {
            if (impPath == r.MImpPath) {
                y = r.MDevID;
                mine = true;
                break;
            }
            if (r.MDevID == x)
                other = true;
        }
        if (!mine && other) {
            auto used = [&](int c) {
                for (const ImportRow &r : imports)
                    if (r.MDevID == c)
                        return true;
                for (const auto &m : ids)
                    if (m.second == c)
                        return true;
                return false;
            };
            // Ids handed out earlier in this run count as used too: if 7 belongs to another folder
            // and 8 was just given out, 7 becomes 9.
            while (used(y))
                y++;
            ClientDebugPrint(1, "import %s: id %d belongs to another folder's backup: it becomes %d",
                             folder.c_str(), x, y);
        }
        ids[x] = y;
        st.devId = y;
        return y;
    };

    const std::string index = folder + "/Info.db";
    int skipped = ReadIndexLines(index, [&](const std::string &text) {
        IndexLine line;
        if (!ParseIndexLine(text, &line)) {
            ClientDebugPrint(1, "import %s: a line of no known shape is ignored", folder.c_str());
            st.ignored++;
            return;
        }
        // Stays -1 unless a database call succeeds, so a step that is not reached counts as a
        // failure.
        int rc = -1;
        const int id = idOf(line.devId);
        switch (line.kind) {
        case IndexLine::DeleteImport:
            rc = db.DBDeleteImportByDevID(id);
            break;
        case IndexLine::DeleteRecords:
            rc = db.DBDeleteRecordFileByIpcID(id);
            break;
        case IndexLine::InsertImport: {
            line.import.MDevID = id;
            line.import.MImpPath[0] = 0;
            // The row is added, read back by its new id and then completed. Its name and path come
            // from the folder as it is now, not from the index.
            int importId = db.DBAddImport(&line.import);
            ImportRow row;
            if (importId > 0 && db.DBGetImportByID(importId, &row) == 0) {
                row.MImportID = importId;
                snprintf(row.MDevName, sizeof row.MDevName, "%s", name.c_str());
                snprintf(row.MImpPath, sizeof row.MImpPath, "%s", impPath.c_str());
                rc = db.DBModifyImportByID(&row);
            }
            break;
        }
        case IndexLine::InsertRecord:
            // The record takes the mapped id, as its import row did, or the two would no longer
            // belong together.
            line.record.MIPCID = id;
            rc = db.DBAddRecordFile(&line.record);
            break;
        case IndexLine::None:
            break;
        }
        if (rc == 0) {
            st.applied++;
        } else {
            ClientDebugPrint(1, "import %s: a line was not applied", folder.c_str());
            st.failed++;
        }
    });
    // A negative result means that no line was delivered, so the database is unchanged.
    if (skipped < 0) {
        ClientDebugPrint(1, "import %s: no Info.db", folder.c_str());
        return kImportNoIndex;
    }
    st.ignored += skipped;
    return 0;
}

} // namespace clientcore
