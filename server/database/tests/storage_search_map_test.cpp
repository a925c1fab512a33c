// Network drives, ONVIF login tests and search rows, map locations, and the
// statements on the client's own tables.
#include "db_test_support.h"

namespace {

class StorageSearchMap : public DatabaseTest {};

TEST_F(StorageSearchMap, AShareIsFoundByPathUnlessItIsTheExcludedMapping)
{
    Empty({"qmnetstorage"});
    NasMapInfo a = {};
    SetText(a.MUnit, "X:");
    SetText(a.MMapPath, "\\\\nas\\video");
    SetText(a.MMapUserName, "rec");
    SetText(a.MMapPassword, "s'cret");
    int idA = cfg_.DBAddNasMap(&a);
    ASSERT_GT(idA, 0);
    NasMapInfo got = {};
    // An exclude of -1 leaves out no mapping. Excluding idA hides the one match, while idA + 100
    // belongs to no row and changes nothing. The underscore in "vide_" is a wildcard for LIKE, so
    // this case fails if the path is matched as a pattern.
    struct {
        const char *path;
        int exclude;
        int want;
    } cases[] = {
        {"\\\\nas\\video", -1, idA},
        {"\\\\nas\\video", idA, -1},
        {"\\\\nas\\video", idA + 100, idA},
        {"\\\\nas\\other", -1, -1},
        {"\\\\nas\\vide_", -1, -1},
    };
    for (auto &c : cases) {
        NasMapInfo r = {};
        // The return value is not looked at. The preset -1 stays when no row is found, so the key
        // alone tells the outcome.
        r.MNasID = -1;
        cfg_.DBGetNasMapByPath(c.path, &r, c.exclude);
        EXPECT_EQ(c.want, r.MNasID) << c.path << " excluding " << c.exclude;
    }
    ASSERT_EQ(0, cfg_.DBGetNasMapByUnit("X:", &got));
    EXPECT_STREQ("s'cret", got.MMapPassword);
    // Same drive letter column, but no row for "Y:", so the look-up gives -1.
    EXPECT_EQ(-1, cfg_.DBGetNasMapByUnit("Y:", &got));
    RowList all;
    int count = 0;
    ASSERT_EQ(0, cfg_.DBGetAllNasMap(all.list, NULL, &count));
    EXPECT_EQ(1, count);
}

TEST_F(StorageSearchMap, LoginTestsAreReadWhileWaitingAndAnswered)
{
    Empty({"qmonvifcheck"});
    // The odd pointer value is a marker and is not dereferenced. With no waiting row the call must
    // leave both the pointer and the count as they were.
    OnvifCheckInfo *checks = reinterpret_cast<OnvifCheckInfo *>(0x1);
    int count = 3;
    EXPECT_EQ(-1, cfg_.DBGetAllPendingOnvifCheck(&checks, &count));
    EXPECT_EQ(reinterpret_cast<OnvifCheckInfo *>(0x1), checks);
    EXPECT_EQ(3, count);

    // Two rows wait with MCheckStatus 0. The third already has status 1 and must not be listed.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmonvifcheck (MClientIP, MOnvifIP, MOnvifPort, MUsername, MPassword, "
                          "MModel, MCheckStatus, MCheckResult) VALUES "
                          "('10.0.0.2', '10.0.0.10', 80, 'admin', 'a1', 'client text', 0, 0), "
                          "('10.0.0.2', '10.0.0.11', 8080, 'admin', 'a2', 'client text', 0, 0), "
                          "('10.0.0.3', '10.0.0.12', 80, 'admin', 'a3', 'done', 1, 1)"));
    ASSERT_EQ(0, cfg_.DBGetAllPendingOnvifCheck(&checks, &count));
    ASSERT_EQ(2, count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(0, checks[i].MCheckStatus);
        // The table holds 'client text' for this row, yet the listed entry has an empty model.
        EXPECT_STREQ("", checks[i].MModel);    // not read
    }
    // The port tells the two rows apart, so the test does not depend on the order in which they
    // are listed.
    int ok = checks[0].MOnvifPort == 80 ? checks[0].MCheckID : checks[1].MCheckID;
    int bad = checks[0].MOnvifPort == 80 ? checks[1].MCheckID : checks[0].MCheckID;
    // The array belongs to the caller and is released with delete[]. The two keys were copied out
    // before this.
    delete[] checks;
    // Storing a result also sets MCheckStatus to 1, for a failure (-1) as well as a success (1).
    // That takes the row off the waiting list. The model changes only through its own call, so the
    // failed row keeps 'client text'.
    ASSERT_EQ(0, cfg_.DBModifyOnvifCheckResult(ok, 1));
    ASSERT_EQ(0, cfg_.DBModifyOnvifCheckModel(ok, "IPC-7'x"));
    ASSERT_EQ(0, cfg_.DBModifyOnvifCheckResult(bad, -1));
    EXPECT_EQ("1 1 IPC-7'x", Scalar("SELECT CONCAT(MCheckStatus, ' ', MCheckResult, ' ', MModel) FROM "
                                    "orvserver.qmonvifcheck WHERE MCheckID = " + std::to_string(ok)));
    EXPECT_EQ("1 -1 client text", Scalar("SELECT CONCAT(MCheckStatus, ' ', MCheckResult, ' ', MModel) FROM "
                                         "orvserver.qmonvifcheck WHERE MCheckID = " + std::to_string(bad)));
    EXPECT_EQ(-1, cfg_.DBGetAllPendingOnvifCheck(&checks, &count));
}

TEST_F(StorageSearchMap, SearchResultsReplaceTheLastSearch)
{
    Empty({"qmonvifsearch"});
    // The first round adds three rows and the second four. Finding 4 at the end shows that the
    // second delete removed the first round; without it there would be 7.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(0, cfg_.DBDeleteAllOnvifSearch());
        for (int i = 0; i < 3 + round; ++i) {
            OnvifSearchInfo d = {};
            SetText(d.MOnvifIP, "10.0.1." + std::to_string(i));
            d.MOnvifPort = 80;
            SetText(d.MModel, "Cam's \"Pro\"");
            SetText(d.MMac, "00:11:22:33:44:0" + std::to_string(i));
            ASSERT_EQ(0, cfg_.DBAddOnvifSearch(&d));
        }
    }
    RowList found;
    int count = 0;
    ASSERT_EQ(0, cfg_.DBGetAllOnvifSearch(found.list, NULL, &count));
    EXPECT_EQ(4, count);
    EXPECT_STREQ("Cam's \"Pro\"", found.at<OnvifSearchInfo>(0)->MModel);
}

TEST_F(StorageSearchMap, MapNameAndCameraIcons)
{
    Empty({"qmmap", "qmmaplocation"});
    char name[256] = "none";
    // With no map stored the call gives -1 and the caller's text stays.
    EXPECT_EQ(-1, cfg_.DBGetMapFileName(name));
    EXPECT_STREQ("none", name);
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmmap (MFileName, MFileData) VALUES ('floor 1.png', x'89504E47')"));
    ASSERT_EQ(0, cfg_.DBGetMapFileName(name));
    EXPECT_STREQ("floor 1.png", name);
    ASSERT_EQ(0, cfg_.DBClearMap());
    EXPECT_EQ(-1, cfg_.DBGetMapFileName(name));

    // The second value is the camera and the third is MLStartX. Camera 1 has two icons, so
    // deleting by camera must take more than one row.
    IpcLocationInfo icons[] = {{0, 1, 10, 20}, {0, 1, 30, 40}, {0, 2, 50, 60}};
    for (auto &i : icons)
        ASSERT_EQ(0, cfg_.DBAddIpcMapLocation(&i));
    RowList all;
    int count = 0;
    ASSERT_EQ(0, cfg_.DBGetAllIpcMapLocation(all.list, NULL, &count));
    ASSERT_EQ(3, count);
    int third = 0;
    // Picks the icon of camera 2 by its camera number, not by its place in the list, and keeps its
    // key for the delete further down.
    for (int i = 0; i < 3; ++i)
        if (all.at<IpcLocationInfo>(i)->MIPCID == 2) {
            EXPECT_EQ(50, all.at<IpcLocationInfo>(i)->MLStartX);
            third = all.at<IpcLocationInfo>(i)->MLocationID;
        }
    // Removes both icons of camera 1 and leaves the one of camera 2, which then goes by its own
    // key.
    ASSERT_EQ(0, cfg_.DBDeleteMapLocationByIpcID(1));
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmmaplocation"));
    ASSERT_EQ(0, cfg_.DBDeleteMapLocationByID(third));
    RowList none;
    EXPECT_EQ(-1, cfg_.DBGetAllIpcMapLocation(none.list, NULL, &count));
}

TEST_F(StorageSearchMap, ClientDatabaseStatements)
{
    // A second connection object works on the database orvclient, beside cfg_ of the fixture.
    CMySQLConfig client;
    ASSERT_TRUE(Open(client, "orvclient"));
    // The keys 1 and 2 are written out below, so the test depends on numbering starting at 1 again
    // after the tables are emptied.
    Empty({"orvclient.qmuser", "orvclient.qmnvr", "orvclient.qmnvrchannel", "orvclient.qmcarousel"});
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmnvr (MNvrIP, MNvrName) VALUES ('10.0.0.7', 'hub'), ('10.0.0.8', 'b');"
                          "INSERT INTO orvclient.qmnvrchannel (MNvrID, MNvrIpcID) VALUES (1, 4), (1, 5);"
                          "INSERT INTO orvclient.qmcarousel (MCarouselName) VALUES ('tour\\'s one');"));
    EXPECT_EQ(1, client.DBGetNvrIDByIP("10.0.0.7"));
    EXPECT_EQ(-1, client.DBGetNvrIDByIP("10.0.0.9"));
    // Taken as SQL, this text would match every row. Taken as a value, it matches no address and
    // gives -1.
    EXPECT_EQ(-1, client.DBGetNvrIDByIP("' OR '1'='1"));
    ASSERT_EQ(0, client.DBDeleteNvrInfoByNvrID(1));
    EXPECT_EQ(-1, client.DBGetNvrIDByIP("10.0.0.7"));
    ASSERT_EQ(0, client.DBDeleteNvrChannelByID(2));
    // Key 1 is left although it belongs to the deleted row 1 of qmnvr: deleting there does not
    // touch the channel rows.
    EXPECT_EQ("1", Scalar("SELECT GROUP_CONCAT(MNvrChannelID) FROM orvclient.qmnvrchannel"));
    EXPECT_EQ(1, client.DBGetCarouselIDByName("tour's one"));
    ASSERT_EQ(0, client.DBDeleteCarouselByID(1));
    EXPECT_EQ(-1, client.DBGetCarouselIDByName("tour's one"));

    ClientUserRow u = {};
    SetText(u.MCmsName, "Op");
    SetText(u.MCmsPassword, "h$1");
    u.MAuthority = 1;
    u.MViewNum = 9;
    SetText(u.MNvrIDList, "2;3");
    ASSERT_EQ(0, client.DBAddCmsUser(&u));
    ClientUserRow got = {};
    ASSERT_EQ(0, client.DBGetCmsUserByNameAndPassword("Op", "h$1", &got));
    EXPECT_STREQ("Op", got.MCmsName);
    EXPECT_EQ(9, got.MViewNum);
    EXPECT_STREQ("2;3", got.MNvrIDList);
    // Name and password are compared with case: "op" and "H$1" both miss. A miss leaves the row
    // untouched, so the name is still empty after the two attempts.
    ClientUserRow miss = {};
    EXPECT_EQ(-1, client.DBGetCmsUserByNameAndPassword("op", "h$1", &miss));
    EXPECT_EQ(-1, client.DBGetCmsUserByNameAndPassword("Op", "H$1", &miss));
    EXPECT_STREQ("", miss.MCmsName);
    EXPECT_EQ(-1, client.DBGetCmsUserIDByNameAndPassword("Op", "' OR '1'='1"));
    client.Close();
}

TEST_F(StorageSearchMap, QueuedLoginTestsAreCountedWhileWaiting)
{
    Empty({"qmonvifcheck"});
    int count = -5;
    ASSERT_EQ(0, cfg_.DBGetPendingOnvifCheckCount(&count));
    EXPECT_EQ(0, count);
    OnvifCheckInfo req = {};
    SetText(req.MClientIP, "10.0.0.2");
    SetText(req.MOnvifIP, "10.0.0.10");
    req.MOnvifPort = 8080;
    SetText(req.MUsername, "ad'min");
    SetText(req.MPassword, "p\\w");
    // The model in the request is not stored. In the expected text below, the two spaces before "0
    // 0" enclose an empty MModel, since CONCAT_WS would skip a NULL together with its separator.
    SetText(req.MModel, "not written");
    int first = cfg_.DBAddOnvifCheck(&req);
    ASSERT_GT(first, 0);
    int second = cfg_.DBAddOnvifCheck(&req);
    // An identical request is not merged with the first: it gets its own row and the next key.
    EXPECT_EQ(first + 1, second);
    // The request holds p\w with one backslash, while the text that comes back from Scalar() shows
    // two.
    EXPECT_EQ("10.0.0.10 8080 ad'min p\\\\w  0 0",
              Scalar("SELECT CONCAT_WS(' ', MOnvifIP, MOnvifPort, MUsername, MPassword, MModel, MCheckStatus, "
                     "MCheckResult) FROM orvserver.qmonvifcheck WHERE MCheckID = " + std::to_string(first)));
    ASSERT_EQ(0, cfg_.DBGetPendingOnvifCheckCount(&count));
    EXPECT_EQ(2, count);
    // A failed login test counts as answered too, so the number waiting drops from 2 to 1.
    ASSERT_EQ(0, cfg_.DBModifyOnvifCheckResult(first, -1));
    ASSERT_EQ(0, cfg_.DBGetPendingOnvifCheckCount(&count));
    EXPECT_EQ(1, count);
}

TEST_F(StorageSearchMap, MapPictureIsRenamedAndIconsAreFoundByCameraOrKey)
{
    Empty({"qmmap", "qmmaplocation"});
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmmap (MFileName, MFileData) VALUES ('floor 1.png', x'89504E47')"));
    // The new name mixes UTF-8 characters of two and three bytes with a quote, and must come back
    // byte for byte.
    ASSERT_EQ(0, cfg_.DBModifyMapFileName("\xe4\xb8\x80 l'\xc3\xa9tage.png"));
    char name[256] = "";
    ASSERT_EQ(0, cfg_.DBGetMapFileName(name));
    EXPECT_STREQ("\xe4\xb8\x80 l'\xc3\xa9tage.png", name);
    EXPECT_EQ("89504E47", Scalar("SELECT HEX(MFileData) FROM orvserver.qmmap"));   // the picture stays

    IpcLocationInfo icons[] = {{0, 1, 10, 20}, {0, 2, 50, 60}};
    for (auto &i : icons)
        ASSERT_EQ(0, cfg_.DBAddIpcMapLocation(&i));
    struct {
        int camera;
        int x;   // -1: none
    } cases[] = {{1, 10}, {2, 50}, {3, -1}};
    for (auto &c : cases) {
        IpcLocationInfo got = {};
        // For camera 3 there is no icon: the call gives -1 and this preset stays, which is also
        // the value the case expects.
        got.MLStartX = -1;
        EXPECT_EQ(c.x < 0 ? -1 : 0, cfg_.DBGetMapLocationByIpcID(c.camera, &got)) << c.camera;
        EXPECT_EQ(c.x, got.MLStartX) << c.camera;
        if (c.x >= 0) {
            IpcLocationInfo byKey = {};
            // The key found through the camera must lead back to the same camera.
            ASSERT_EQ(0, cfg_.DBGetMapLocationByID(got.MLocationID, &byKey));
            EXPECT_EQ(c.camera, byKey.MIPCID);
        }
    }
}

} // namespace
