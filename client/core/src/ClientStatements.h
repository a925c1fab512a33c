// Helpers of the client's statement files.
#ifndef CLIENTSTATEMENTS_H
#define CLIENTSTATEMENTS_H

#include "DBLayer.h"

namespace clientcore {

// A row fill that sets one integer field of every record a read copies to the
// read's argument ("each record's MUserID is the argument").
struct ArgumentField {
    const dblayer::TableDef *def;
    const char *name;
    int value;
};
void SetArgumentField(const CMySqlRecordset &rs, void *record, void *context);

// A count read (count reads are dblayer::ReadId) for the counts that answer -1
// (status NoRow) when there is nothing to count.
int ReadCountOrNone(CMySqlDatabase &db, const dblayer::SqlStatement &s, DBReadStatus *status);

// The record-file type of the client's searches: 0 any, 1 motion (MType 2),
// 2 alarm (MType 4), any other value the MType itself.
void AppendRecordType(dblayer::SqlStatement &s, int type);

} // namespace clientcore

#endif
