/*
 * Writes and reads a backup's index, a text file with one SQL-like statement per line.
 * IndexHeaderText and IndexRecordText build the statements and AppendIndexText adds them to the
 * file. On the way back ReadIndexLines cuts the file into lines, and ParseIndexLine splits a line
 * into tokens, compares them with four fixed patterns and fills an IndexLine. The statements are
 * only recognised here, not run. The writers, the patterns and the numbered values in
 * ParseIndexLine must change together, since a line with other columns is rejected.
 */
#include "BackupIndex.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "ClientDebugPrint.h"

namespace clientcore {

namespace {

// Written before each statement, not after it. A file therefore starts with an empty line and ends
// without a line break, and the reader copes with both.
const char kLineEnd[] = "\r\n";

// ---- the reader's tokens -----------------------------------------------------------

struct Token {
    enum Kind { Word, Number, Text, Mark };
    Kind kind;
    std::string text;   // a word or mark as written, a number's digits, a text unescaped
};

// Words, numbers, quoted texts and the marks ( ) , =; false on anything else
// (a broken quote, another mark such as ';').
bool Tokenize(const std::string &line, std::vector<Token> *out)
{
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            i++;
        } else if (c == '(' || c == ')' || c == ',' || c == '=') {
            out->push_back({Token::Mark, std::string(1, c)});
            i++;
        } else if (c == '\'') {
            std::string text;
            i++;
            bool closed = false;
            while (i < n) {
                // A backslash makes the next character literal, whatever it is: 'a\'b' reads as
                // a'b. This undoes EscapeIndexText.
                if (line[i] == '\\' && i + 1 < n) {
                    text += line[i + 1];
                    i += 2;
                } else if (line[i] == '\'') {
                    closed = true;
                    i++;
                    break;
                } else {
                    text += line[i++];
                }
            }
            if (!closed)
                return false;
            out->push_back({Token::Text, text});
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // The minus sign is needed because ids are written as signed numbers: a stamp of
            // 3000000000 appears as -1294967296. A minus without digits is refused.
            size_t from = i++;
            while (i < n && line[i] >= '0' && line[i] <= '9')
                i++;
            if (i - from == 1 && c == '-')
                return false;
            out->push_back({Token::Number, line.substr(from, i - from)});
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
            size_t from = i;
            while (i < n && ((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= 'a' && line[i] <= 'z') ||
                             (line[i] >= '0' && line[i] <= '9') || line[i] == '_'))
                i++;
            out->push_back({Token::Word, line.substr(from, i - from)});
        } else {
            return false;
        }
    }
    return true;
}

// Eleven characters are enough for the longest value, -2147483648. An empty text has to be refused
// up front, since strtoll would give 0 for it without leaving any rest.
bool ToInt(const std::string &digits, int *out)
{
    if (digits.empty() || digits.size() > 11)
        return false;
    errno = 0;
    char *end = nullptr;
    // The wider type lets the range test see values that an int could not hold.
    long long v = strtoll(digits.c_str(), &end, 10);
    if (errno || *end || v < INT_MIN || v > INT_MAX)
        return false;
    *out = (int)v;
    return true;
}

// A pattern: words (any case) and marks must match; "#" takes a number,
// "$" a text, "%" a number in quotes or without.
bool Match(const std::vector<Token> &tokens, const std::vector<const char *> &pattern,
           std::vector<std::string> *values)
{
    // The counts must agree exactly, so extra columns or a second statement on the line are
    // refused. After a failure values may hold the part matched so far.
    if (tokens.size() != pattern.size())
        return false;
    for (size_t i = 0; i < pattern.size(); i++) {
        const Token &t = tokens[i];
        const std::string p = pattern[i];
        if (p == "#" || p == "%") {
            int v;
            if (!(t.kind == Token::Number || (p == "%" && t.kind == Token::Text)) || !ToInt(t.text, &v))
                return false;
            // The text is passed on, not the number; the caller converts it again.
            values->push_back(t.text);
        } else if (p == "$") {
            if (t.kind != Token::Text)
                return false;
            values->push_back(t.text);
        } else if (t.kind == Token::Mark) {
            if (t.text != p)
                return false;
        } else if (t.kind != Token::Word || strcasecmp(t.text.c_str(), p.c_str()) != 0) {
            // A quoted text does not stand in for a keyword, even with the same letters.
            return false;
        }
    }
    return true;
}

// Refuses a text that does not fit instead of cutting it, and leaves the field untouched. An
// embedded zero byte is refused because the field would end there.
bool Fits(char *field, size_t size, const std::string &text)
{
    if (text.size() >= size || text.find('\0') != std::string::npos)
        return false;
    memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

// In all four patterns token 2 is the table name, which ParseIndexLine relies on to tell the two
// deletes apart.
const std::vector<const char *> kDeleteImport = {"delete", "from", "qmimport", "where", "MDevID", "=", "#"};
const std::vector<const char *> kDeleteRecords = {"delete", "from", "qmrecordfile", "where", "MIPCID", "=", "#"};
const std::vector<const char *> kInsertImport = {
    "insert", "into", "qmimport", "(", "MStartTime", ",", "MEndTime", ",", "MDevName", ",", "MDevID", ",",
    "MUserID", ")", "values", "(", "$", ",", "$", ",", "$", ",", "#", ",", "#", ")"};
// The first value may be quoted because IndexRecordText writes MFileType in quotes.
const std::vector<const char *> kInsertRecord = {
    "insert", "into", "qmrecordfile", "(", "MFileType", ",", "MFileName", ",", "MFilePath", ",", "MDuration", ",",
    "MStartDate", ",", "MStopDate", ",", "MIPCID", ",", "MType", ")", "values", "(", "%", ",", "$", ",", "$", ",",
    "#", ",", "$", ",", "$", ",", "#", ",", "#", ")"};

} // namespace

// Quotes and backslashes survive the way through Tokenize, but control characters do not: a tab
// comes back as an underscore. The unsigned cast keeps bytes from 0x80 up, as in UTF-8 names, from
// counting as control characters where char is signed.
std::string EscapeIndexText(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '\'')
            out += '\\';
        // A line break would end the statement's line: no control character is written.
        out += ((unsigned char)c < 0x20 || c == 0x7F) ? '_' : c;
    }
    return out;
}

// The two deletes come before the insert, so importing the same index again replaces the earlier
// rows instead of doubling them.
std::string IndexHeaderText(uint32_t stamp, const std::string &start, const std::string &stop,
                            const std::string &camera)
{
    // IndexRecordText makes the same conversion, so header and records carry the same id, and one
    // that ToInt accepts.
    const int id = (int)stamp;
    std::string text = kLineEnd;
    text += "delete from qmimport where MDevID = " + std::to_string(id);
    text += kLineEnd;
    text += "delete from qmrecordfile where MIPCID = " + std::to_string(id);
    text += kLineEnd;
    text += "insert into qmimport  (MStartTime,MEndTime,MDevName,MDevID,MUserID) values ('" + EscapeIndexText(start) +
            "','" + EscapeIndexText(stop) + "','" + EscapeIndexText(camera) + "'," + std::to_string(id) + ",0)";
    return text;
}

// The path and the id come from the arguments, not from the row, and MType fills both MFileType
// and MType.
std::string IndexRecordText(const RecordFileDBInfo &row, const std::string &localPath, uint32_t stamp)
{
    std::string text = kLineEnd;
    text += "insert into qmrecordfile (MFileType,MFileName,MFilePath,MDuration,MStartDate,MStopDate,MIPCID,MType) "
            "values ('" +
            std::to_string(row.MType) + "','" + EscapeIndexText(row.MFileName) + "','" + EscapeIndexText(localPath) +
            "'," + std::to_string(row.MDuration) + ",'" + EscapeIndexText(row.MStartDate) + "','" +
            EscapeIndexText(row.MStopDate) + "'," + std::to_string((int)stamp) + "," + std::to_string(row.MType) +
            ")";
    return text;
}

// Creates the file if needed. On false a part of the text may already be in it.
bool AppendIndexText(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "ab");
    if (!f)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered bytes may be written only now, so a full disk can first show up here.
    if (fclose(f) != 0)
        ok = false;
    return ok;
}

// Works on a local record and copies it at the end, so after a failure the caller finds a default
// IndexLine and no half-filled one.
bool ParseIndexLine(const std::string &line, IndexLine *out)
{
    *out = IndexLine();
    std::vector<Token> tokens;
    if (!Tokenize(line, &tokens))
        return false;
    std::vector<std::string> v;
    IndexLine r;
    // All tries share v. That works because patterns of equal length differ at the table name,
    // before the first value: a try that fails later cannot be followed by one that fits.
    if (Match(tokens, kDeleteImport, &v) || Match(tokens, kDeleteRecords, &v)) {
        r.kind = strcasecmp(tokens[2].text.c_str(), "qmimport") == 0 ? IndexLine::DeleteImport
                                                                      : IndexLine::DeleteRecords;
        if (!ToInt(v[0], &r.devId))
            return false;
    } else if (Match(tokens, kInsertImport, &v)) {
        r.kind = IndexLine::InsertImport;
        if (!Fits(r.import.MStartTime, sizeof r.import.MStartTime, v[0]) ||
            !Fits(r.import.MEndTime, sizeof r.import.MEndTime, v[1]) ||
            !Fits(r.import.MDevName, sizeof r.import.MDevName, v[2]) || !ToInt(v[3], &r.import.MDevID) ||
            !ToInt(v[4], &r.import.MUserID))
            return false;
        r.devId = r.import.MDevID;
    } else if (Match(tokens, kInsertRecord, &v)) {
        r.kind = IndexLine::InsertRecord;
        RecordFileDBInfo &f = r.record;
        // The numbers follow the column order of kInsertRecord. One value that does not fit
        // rejects the whole line.
        if (!ToInt(v[0], &f.MFileType) || !Fits(f.MFileName, sizeof f.MFileName, v[1]) ||
            !Fits(f.MFilePath, sizeof f.MFilePath, v[2]) || !ToInt(v[3], &f.MDuration) ||
            !Fits(f.MStartDate, sizeof f.MStartDate, v[4]) || !Fits(f.MStopDate, sizeof f.MStopDate, v[5]) ||
            !ToInt(v[6], &f.MIPCID) || !ToInt(v[7], &f.MType))
            return false;
        r.devId = f.MIPCID;
    } else {
        return false;
    }
    *out = r;
    return true;
}

// Calls each in file order before it returns. The result is the number of overlong lines left out,
// or -1 if the file cannot be opened; blank lines are neither passed on nor counted as skipped.
int ReadIndexLines(const std::string &path, const std::function<void(const std::string &)> &each)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    int skipped = 0;
    long number = 0;
    std::string line;
    bool tooLong = false;
    auto finish = [&]() {
        // Blank and overlong lines count here too, so the number in the message is the line's
        // place in the file.
        number++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The size test catches a line of kIndexLineMax + 1 bytes that had no CR to drop; the loop
        // below lets that one extra byte through.
        if (tooLong || line.size() > kIndexLineMax) {
            ClientDebugPrint(1, "%s: line %ld is longer than %zu bytes: skipped", path.c_str(), number,
                             kIndexLineMax);
            skipped++;
        } else {
            size_t a = line.find_first_not_of(" \t\r");
            size_t b = line.find_last_not_of(" \t\r");
            if (a != std::string::npos)
                each(line.substr(a, b - a + 1));
        }
        line.clear();
        tooLong = false;
    };
    char buffer[8192];
    size_t got;
    bool any = false;
    // The line carries over from one buffer to the next, so a statement may lie across the
    // 8192-byte border.
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) {
        for (size_t i = 0; i < got; i++) {
            any = true;
            if (buffer[i] == '\n') {
                finish();
                any = false;
            } else if (!tooLong) {
                // Past the limit the text is thrown away and the bytes up to the next LF are
                // passed over, so a huge line does not fill memory.
                if (line.size() >= kIndexLineMax + 1)   // room for a CR before the LF
                    tooLong = true, line.clear();
                else
                    line += buffer[i];
            }
        }
    }
    // Delivers a last line without a line break, which is how the writers leave the file. After a
    // closing LF nothing is pending and no extra line is counted.
    if (any)
        finish();
    fclose(f);
    return skipped;
}

} // namespace clientcore
