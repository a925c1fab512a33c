/*
 * Shared helpers for the statement files: a row fill, a count read that turns 0 into -1, and a
 * record type filter.
 */
#include "ClientStatements.h"

namespace clientcore {

void SetArgumentField(const CMySqlRecordset &, void *record, void *context)
{
    const ArgumentField *f = (const ArgumentField *)context;
    // When IntField finds no such field, the record stays unchanged.
    if (int *field = dblayer::IntField(*f->def, record, f->name))
        *field = f->value;
}

int ReadCountOrNone(CMySqlDatabase &db, const dblayer::SqlStatement &s, DBReadStatus *status)
{
    int n = dblayer::ReadId(db, s, status);
    if (n == 0) {
        SetReadStatus(status, DBReadStatus::NoRow);
        return -1;
    }
    return n;
}

void AppendRecordType(dblayer::SqlStatement &s, int type)
{
    if (type == 0)
        return;
    int mtype = type == 1 ? 2 : type == 2 ? 4 : type;
    s.Raw(" AND MType = ").Int(mtype);
}

} // namespace clientcore
