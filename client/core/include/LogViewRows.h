// What the log viewers show of qmlog rows and how they export them: the
// action and object texts, the search span, the list rows and the CSV file.
#ifndef CLIENTCORE_LOGVIEWROWS_H
#define CLIENTCORE_LOGVIEWROWS_H

#include <string>
#include <vector>

#include <QDate>
#include <QStringList>
#include <QTime>

#include "DBRecords.h"

namespace clientcore {

// The client's viewer knows the objects 1 to 8, a server's also 0.
enum class LogViewer { Client, Server };

// The action's text (empty outside 0 to 17) in the current language.
QString LogActionText(int action);
// The object's text, empty for an object the viewer does not know.
QString LogObjectText(int object, LogViewer viewer);
// The action alone, or "action : object" when the object is known.
QString GetEventText(int action, int object, LogViewer viewer);

// "yyyy-MM-dd HH:mm:ss", the form the query compares.
QString LogSpanText(const QDate &date, const QTime &time);
// False when the start lies after the end (equal moments are a span).
bool LogSpanValid(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime);

// The five cells of a listed row: number, "date time", user, action, and
// the event text with "(detail)" when there is a detail.
QStringList LogListRow(const LogInfo &row, int number, LogViewer viewer);

// One CSV field (RFC 4180): always quoted, quotes doubled, nothing cut. A
// text a spreadsheet would take for a formula (a leading "=", "+", "-" or
// "@") gets an apostrophe in front so it stays text.
std::string CsvField(const QString &text);
// The header and rows as CSV lines ending in CRLF, UTF-8 with a byte-order
// mark (so spreadsheets read it as UTF-8). The file is written whole or not
// at all. False, with the system's reason in *error, when it cannot be.
bool WriteCsvFile(const QString &path, const QStringList &header, const std::vector<QStringList> &rows,
                  QString *error);

} // namespace clientcore

#endif
