// What a database read found, beside the result its callers have always had
// (where -1 means both "no row" and "the query failed"). A caller that deletes
// or rewrites what a read did not find acts only on NoRow, never on Failed.
#ifndef DBREADSTATUS_H
#define DBREADSTATUS_H

enum class DBReadStatus {
    Rows,        // the statement answered with rows
    NoRow,       // the statement answered, with no row
    Failed,      // no whole answer: the query failed, its rows did not arrive,
                 // memory ran out, or the result did not fit where it must go
    CannotOpen,  // rows, but a sealed password among them could not be opened
                 // (it is given empty and the row is left as it was)
};

// Sets *status when the caller asked for it.
inline void SetReadStatus(DBReadStatus *status, DBReadStatus value)
{
    if (status)
        *status = value;
}

#endif
