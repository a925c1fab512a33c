// Info.db, the index file of a backup folder: one statement per line, each
// written with a line break in front of it (the file begins with an empty
// line; lines end with CR LF). Writing builds the lines; reading accepts only
// the four shapes below and hands back their values, so no line is ever run
// as a statement. No database here.
#ifndef CLIENTCORE_BACKUPINDEX_H
#define CLIENTCORE_BACKUPINDEX_H

#include <stdint.h>

#include <functional>
#include <string>

#include "DBRecords.h"

namespace clientcore {

// The longest line the reader takes; longer ones are skipped and logged.
const size_t kIndexLineMax = 64 * 1024;

// Backslash and single quote get a backslash in front of them; control
// characters (a line break would end the line) become '_'.
std::string EscapeIndexText(const std::string &text);

// The export's three lines (each with its CR LF in front): the deletes of
// the stamp's qmimport and qmrecordfile rows and the qmimport row.
std::string IndexHeaderText(uint32_t stamp, const std::string &start, const std::string &stop,
                            const std::string &camera);
// One downloaded file's line (CR LF in front): the row as cut, stored at
// localPath, under the stamp.
std::string IndexRecordText(const RecordFileDBInfo &row, const std::string &localPath, uint32_t stamp);
// Appends text to the file; false when it cannot be opened or written whole.
bool AppendIndexText(const std::string &path, const std::string &text);

struct IndexLine {
    enum Kind { None, DeleteImport, DeleteRecords, InsertImport, InsertRecord };
    Kind kind = None;
    int devId = 0;               // the deletes' MDevID / MIPCID
    ImportRow import{};          // InsertImport
    RecordFileDBInfo record{};   // InsertRecord (MFileID 0)
};
// One line without its line end: keywords and column names in any case, any
// blanks between tokens, nothing after the statement. false (kind None) for
// every other line, and for values that do not fit their fields.
bool ParseIndexLine(const std::string &line, IndexLine *out);

// Calls each for every line of the file with its line end (LF or CR LF) and
// surrounding blanks removed, empty lines left out. Lines longer than
// kIndexLineMax are skipped and logged. -1 when the file cannot be opened,
// else the number of lines skipped.
int ReadIndexLines(const std::string &path, const std::function<void(const std::string &)> &each);

} // namespace clientcore

#endif
