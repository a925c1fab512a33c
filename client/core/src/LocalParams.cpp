#include "LocalParams.h"

#include "CMySQLConfig.h"

namespace clientcore {

int ReadParamInt(CMySQLConfig &db, const char *name, int def)
{
    int value = def;
    db.DBGetParamInt(name, &value);
    return value;
}

QString ReadParamText(CMySQLConfig &db, const char *name)
{
    char text[256] = "";
    if (db.DBGetParam(name, text) != 0)
        return QString();
    return QString::fromUtf8(text);
}

int WriteParamInt(CMySQLConfig &db, const char *name, int value)
{
    return db.DBSetParamInt(name, value);
}

int WriteParamText(CMySQLConfig &db, const char *name, const QString &value)
{
    QByteArray utf8 = value.toUtf8();
    return db.DBSetParam(name, utf8.constData());
}

} // namespace clientcore
