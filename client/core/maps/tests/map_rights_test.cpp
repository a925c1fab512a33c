// Who may move and delete map icons, and which cameras a server account sees.
#include <gtest/gtest.h>

#include "MapRights.h"

using namespace clientcore;

namespace {

// Builds the rights of a map that belongs to a server. The client user's authority defaults to 0
// and the lock to off, so a row names them only when they are what it tests.
MapIconRights ServerMap(int status, bool db, bool read, int account, int cms = 0, bool locked = false)
{
    MapIconRights r;
    r.groupMap = false;
    r.locked = locked;
    r.cmsAuthority = cms;
    r.serverStatus = status;
    r.serverDb = db;
    r.accountRead = read;
    r.accountAuthority = account;
    return r;
}

// Sets no server field at all: the rows built with this expect results that follow from the client
// user's authority and the lock alone.
MapIconRights GroupMap(int cms, bool locked = false)
{
    MapIconRights r;
    r.groupMap = true;
    r.locked = locked;
    r.cmsAuthority = cms;
    return r;
}

} // namespace

// Moving and deleting are judged apart. A lock stops the move while the delete check still answers
// Allowed, so a caller that must honour the lock on delete has to test it separately.
TEST(MapIconRightsTable, MoveAndDeleteByClientUserServerAccountAndLock)
{
    // The unreadable account carries authority 0, which would pass if it were read. That row
    // therefore fails as soon as accountRead is no longer consulted.
    const struct {
        const char *what;
        MapIconRights r;
        bool move;
        MapDeleteCheck del;
    } cases[] = {
        {"admin, operator account", ServerMap(1, true, true, 1), true, MapDeleteCheck::Allowed},
        {"admin, administrator account", ServerMap(1, true, true, 0), true, MapDeleteCheck::Allowed},
        {"viewer account", ServerMap(1, true, true, 2), false, MapDeleteCheck::AccountRefused},
        {"account unreadable", ServerMap(1, true, false, 0), false, MapDeleteCheck::AccountRefused},
        {"server off line", ServerMap(-1, true, true, 0), false, MapDeleteCheck::ServerOffline},
        {"server switched off", ServerMap(0, true, true, 0), false, MapDeleteCheck::ServerOffline},
        {"no database", ServerMap(1, false, false, 0), false, MapDeleteCheck::NoServerDb},
        {"client operator", ServerMap(1, true, true, 0, 1), false, MapDeleteCheck::ClientRefused},
        {"client viewer", ServerMap(1, true, true, 0, 2), false, MapDeleteCheck::ClientRefused},
        {"locked", ServerMap(1, true, true, 0, 0, true), false, MapDeleteCheck::Allowed},
        {"group map, admin", GroupMap(0), true, MapDeleteCheck::Allowed},
        {"group map, operator", GroupMap(1), false, MapDeleteCheck::ClientRefused},
        {"group map, viewer", GroupMap(2), false, MapDeleteCheck::ClientRefused},
        {"group map, locked", GroupMap(0, true), false, MapDeleteCheck::Allowed},
    };
    // The row's text is streamed into each failure, since the line number is the same for all
    // rows.
    for (const auto &c : cases) {
        EXPECT_EQ(c.move, MapIconMayMove(c.r)) << c.what;
        EXPECT_EQ(c.del, MapIconDeleteCheck(c.r)) << c.what;
    }
}

// Authorities 0 and 1 see the camera whatever the list holds, even a null one. For authority 2 an
// empty or null list shows nothing.
TEST(MapIconRightsTable, ViewerSeesOnlyItsListedCameras)
{
    // The list is matched by whole entries: camera 5 is not found in "3;15;12", nor camera 1 in
    // "12". A trailing separator, as in "12;", does no harm.
    const struct {
        int authority;
        const char *list;
        int camera;
        bool shown;
    } cases[] = {
        {0, "", 5, true},  {1, nullptr, 5, true}, {2, "3;5;12", 5, true}, {2, "3;15;12", 5, false},
        {2, "", 5, false}, {2, nullptr, 5, false}, {2, "12", 1, false},   {2, "12;", 12, true},
    };
    // A null list is swapped for a word in the message, because streaming a null char pointer is
    // undefined.
    for (const auto &c : cases)
        EXPECT_EQ(c.shown, MapCameraShown(c.authority, c.list, c.camera))
            << c.authority << " " << (c.list ? c.list : "(null)") << " " << c.camera;
}

// The rows with two obstacles fix the order of the checks: a refused client user is reported
// before the lock, and the lock before a lost connection.
TEST(MapToolbarRightsTable, CommandsByClientUserServerAccountConnectionAndLock)
{
    using C = MapToolbarCheck;
    const C run = C::Run, cms = C::ClientRefused, lock = C::Locked, off = C::ServerOffline, none = C::Silent,
            acc = C::AccountRefused;
    // Without a database and off line, edit stays silent while delete map reports the connection,
    // so the two commands test these in opposite order. Delete icon is silent in both cases.
    const struct {
        const char *what;
        MapIconRights r;
        // edit, delete map, delete icon; zoom always runs
        C edit, delMap, delIcon;
        // The row is expected even when the account is then refused or the database is absent, but
        // not after a client, lock or connection refusal.
        bool logRow;   // delete map's "Delete Map File" row
    } cases[] = {
        {"admin, administrator account", ServerMap(1, true, true, 0), run, run, run, true},
        {"admin, operator account", ServerMap(1, true, true, 1), run, run, run, true},
        {"admin, viewer account", ServerMap(1, true, true, 2), acc, acc, acc, true},
        {"admin, account unreadable", ServerMap(1, true, false, 0), acc, acc, acc, true},
        {"server off line", ServerMap(-1, true, true, 0), off, off, none, false},
        {"server switched off", ServerMap(0, true, true, 0), off, off, none, false},
        {"no database, connected", ServerMap(1, false, false, 0), none, none, none, true},
        {"no database, off line", ServerMap(-1, false, false, 0), none, off, none, false},
        {"client operator", ServerMap(1, true, true, 0, 1), cms, cms, cms, false},
        {"client viewer", ServerMap(1, true, true, 0, 2), cms, cms, cms, false},
        {"client viewer, locked", ServerMap(1, true, true, 0, 2, true), cms, cms, cms, false},
        {"locked", ServerMap(1, true, true, 0, 0, true), lock, lock, lock, false},
        {"locked, off line", ServerMap(-1, true, true, 0, 0, true), lock, lock, lock, false},
        {"group map, admin", GroupMap(0), run, run, run, true},
        {"group map, operator", GroupMap(1), cms, cms, cms, false},
        {"group map, viewer", GroupMap(2), cms, cms, cms, false},
        {"group map, locked", GroupMap(0, true), lock, lock, lock, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.edit, MapToolbarCommandCheck(MAP_TB_EDIT, c.r).check) << c.what;
        MapToolbarStep del = MapToolbarCommandCheck(MAP_TB_DELETE_MAP, c.r);
        EXPECT_EQ(c.delMap, del.check) << c.what;
        EXPECT_EQ(c.logRow, del.logRow) << c.what;
        EXPECT_EQ(c.delIcon, MapToolbarCommandCheck(MAP_TB_DELETE_ICON, c.r).check) << c.what;
        EXPECT_FALSE(MapToolbarCommandCheck(MAP_TB_EDIT, c.r).logRow) << c.what;
        // Zooming changes nothing on the map, so it must run in every row, the locked and off line
        // ones included.
        for (int zoom : {MAP_TB_ZOOM_IN, MAP_TB_ZOOM_OUT, MAP_TB_ACTUAL_SIZE})
            EXPECT_EQ(run, MapToolbarCommandCheck(zoom, c.r).check) << c.what;
    }
}
