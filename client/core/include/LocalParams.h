// Reading and writing settings rows of a database (qmparam) as the windows
// hold them: numbers with a default for a missing row, texts as QString
// (UTF-8 in the row).
#ifndef CLIENTCORE_LOCALPARAMS_H
#define CLIENTCORE_LOCALPARAMS_H

#include <QString>

namespace clientcore {

class CMySQLConfig;

int ReadParamInt(CMySQLConfig &db, const char *name, int def);
QString ReadParamText(CMySQLConfig &db, const char *name);
// 0, or -1 when the row could not be written.
int WriteParamInt(CMySQLConfig &db, const char *name, int value);
int WriteParamText(CMySQLConfig &db, const char *name, const QString &value);

} // namespace clientcore

#endif
