/*
 * Turns log records into the texts of a list view and saves such rows as a CSV file. LogListRow
 * converts one record: its action and object numbers index two prompt tables, and its UTF-8 fields
 * become the other columns. WriteCsvFile takes a header and finished rows, passes each field
 * through CsvField and replaces the target file in one step. The span functions check and format a
 * start and end time.
 */
#include "LogViewRows.h"

#include <QSaveFile>

#include "CLanguage.h"

namespace clientcore {

namespace {

struct LogText {
    const wchar_t *id;
    const wchar_t *text;
};

// The position in this table is the action number of the log record, and the ids are not in
// ascending order. Action 2 is "Login by watch dog" although its id ends in 8, so inserting or
// sorting entries would relabel existing records.
const LogText kActions[] = {
    {L"620000", L"Login"},
    {L"620001", L"Logout"},
    {L"620008", L"Login by watch dog"},
    {L"620009", L"Disconnect"},
    {L"620015", L"Reconnect OK"},
    {L"620007", L"Motion Detection"},
    {L"620016", L"Alarm from front-end"},
    {L"620002", L"Lock"},
    {L"620003", L"Unlock"},
    {L"620004", L"Add"},
    {L"620005", L"Delete"},
    {L"620006", L"Modify"},
    {L"620010", L"PTZ Control"},
    {L"620011", L"Modify IPC Information"},
    {L"620012", L"Modify IPC Network Information"},
    {L"620013", L"Add Map File"},
    {L"620014", L"Delete Map File"},
    {L"620017", L"Server port changed"},
};

const LogText kObjects[] = {
    {L"630008", L"User Information"},
    {L"630000", L"Camera"},
    {L"630005", L"Server"},
    {L"630001", L"Group"},
    {L"630002", L"Map"},
    {L"630003", L"Camera Icon"},
    {L"630004", L"Password"},
    {L"630006", L"Schedule Infomation"},
    {L"630007", L"Motion Alarm"},
};

QString Prompt(const LogText &t)
{
    wchar_t buffer[256];
    CLanguage::GetPromptString(t.id, buffer, 256, t.text);
    return QString::fromWCharArray(buffer);
}

} // namespace

QString LogActionText(int action)
{
    if (action < 0 || action >= (int)(sizeof kActions / sizeof kActions[0]))
        return QString();
    return Prompt(kActions[action]);
}

QString LogObjectText(int object, LogViewer viewer)
{
    // Object 0, the user information, has a text for the server viewer only; for others it counts
    // as out of range.
    int first = viewer == LogViewer::Server ? 0 : 1;
    if (object < first || object >= (int)(sizeof kObjects / sizeof kObjects[0]))
        return QString();
    return Prompt(kObjects[object]);
}

QString GetEventText(int action, int object, LogViewer viewer)
{
    QString text = LogActionText(action);
    QString what = LogObjectText(object, viewer);
    // With the default texts, action 9 and object 1 give "Add : Camera"; without an object text
    // just "Add" remains.
    return what.isEmpty() ? text : QString("%1 : %2").arg(text, what);
}

QString LogSpanText(const QDate &date, const QTime &time)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), time.hour(),
                             time.minute(), time.second());
}

bool LogSpanValid(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime)
{
    if (startDate != endDate)
        return startDate < endDate;
    // Milliseconds are dropped to match the seconds shown by LogSpanText: 10:00:05.900 to
    // 10:00:05.100 is a valid span.
    return QTime(startTime.hour(), startTime.minute(), startTime.second()) <=
           QTime(endTime.hour(), endTime.minute(), endTime.second());
}

QStringList LogListRow(const LogInfo &row, int number, LogViewer viewer)
{
    QString detail = QString::fromUtf8(row.MDetail);
    QString event = GetEventText(row.MFun, row.MObject, viewer);
    if (!detail.isEmpty())
        event += QString("(%1)").arg(detail);
    return {QString::number(number),
            QString("%1 %2").arg(QString::fromUtf8(row.MLogDate), QString::fromUtf8(row.MLogTime)),
            QString::fromUtf8(row.MUsername), LogActionText(row.MFun), event};
}

std::string CsvField(const QString &text)
{
    QString value = text;
    // Spreadsheets take a field with such a first character as a formula; the apostrophe keeps it
    // text, so -5 is written as "'-5".
    if (!value.isEmpty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@'))
        value.prepend('\'');
    // A quote inside a quoted CSV field has to be doubled, or it would end the field.
    value.replace("\"", "\"\"");
    return "\"" + value.toUtf8().toStdString() + "\"";
}

bool WriteCsvFile(const QString &path, const QStringList &header, const std::vector<QStringList> &rows,
                  QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The UTF-8 byte order mark lets spreadsheets recognise the encoding.
    std::string text = "\xEF\xBB\xBF";
    auto line = [&text](const QStringList &fields) {
        for (int i = 0; i < fields.size(); i++) {
            if (i > 0)
                text += ',';
            text += CsvField(fields[i]);
        }
        text += "\r\n";
    };
    line(header);
    for (const QStringList &r : rows)
        line(r);
    // QSaveFile replaces the target only on commit, which a short write never reaches, so a
    // failure leaves an earlier file as it was.
    if (file.write(text.data(), (qint64)text.size()) != (qint64)text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace clientcore
