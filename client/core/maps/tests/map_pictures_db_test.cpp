// A server map's picture in the server's qmmap on a real MariaDB: the bytes
// stored as they are (one row, updated or inserted) and read back whole in
// pieces, the server's limit, the clients' lock, the cache file brought in
// line with the server, and the cache's name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "ClientDBTest.h"
#include "MapPictureStore.h"
#include "MapTestRows.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

std::string Bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(gen());
    return s;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MapPicturesDb : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        maptest::EmptyMapTables(*db_);
        db.host = "127.0.0.1";
        db.port = db_->port();
        db.user = "root";
        db.password = db_->password();
    }
    std::string Md5OnServer() { return Scalar("SELECT MD5(MFileData) FROM orvserver.qmmap"); }
    MapDbEndpoint db;
    testsupport::TempDir dir_{"mappic"};
};

} // namespace

TEST_F(MapPicturesDb, StoredBytesComeBackWholeInOneRow)
{
    const std::string cache = dir_ / "c.bmp";
    // Around the 1024-byte pieces of the read, and zero bytes, quotes and
    // backslashes that an escaped statement would have to carry.
    const size_t sizes[] = {1, 1023, 1024, 1025, 3 * 1024, 200001};
    unsigned seed = 1;
    for (size_t n : sizes) {
        const std::string bytes = Bytes(n, seed++);
        MapStoreResult r = StoreMapPicture(db, "127.0.0.1.png", bytes);
        ASSERT_EQ(MapStore::Stored, r.status) << n << " " << r.error;
        EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvserver.qmmap")) << "an update, not a second row";
        EXPECT_EQ("127.0.0.1.png", Scalar("SELECT MFileName FROM orvserver.qmmap"));
        std::string error;
        ASSERT_EQ(1, DownloadMapImage(db, cache, &error)) << error;
        EXPECT_TRUE(ReadFile(cache) == bytes) << n;
        bool found = false;
        long long length = 0, fileLength = 0;
        std::string md5, fileMd5;
        ASSERT_TRUE(MapPictureDigest(db, &found, &length, &md5, &error));
        ASSERT_TRUE(FileDigest(cache, &fileLength, &fileMd5));
        EXPECT_TRUE(found);
        EXPECT_EQ(static_cast<long long>(n), length);
        EXPECT_EQ(md5, fileMd5);
    }
    // An old client's second row: the last one read is the one shown.
    db_->Sql("INSERT INTO orvserver.qmmap (MFileName, MFileData) VALUES ('x', 'second')");
    std::string error;
    ASSERT_EQ(1, DownloadMapImage(db, cache, &error));
    EXPECT_EQ("second", ReadFile(cache));
}

TEST_F(MapPicturesDb, TheLimitIsThePacketLessOneMebibyteAndOverItNothingChanges)
{
    std::string error;
    const long long limit = MapPictureLimit(db, &error);
    ASSERT_EQ(std::stoll(Scalar("SELECT @@max_allowed_packet")) - 1024 * 1024, limit) << error;
    ASSERT_EQ(MapStore::Stored, StoreMapPicture(db, "a.bmp", "old").status);
    MapStoreResult r = StoreMapPicture(db, "b.bmp", std::string(static_cast<size_t>(limit) + 1, 'x'));
    EXPECT_EQ(MapStore::TooBig, r.status);
    EXPECT_EQ(limit, r.limit);
    EXPECT_EQ("old", Scalar("SELECT MFileData FROM orvserver.qmmap"));
    EXPECT_EQ("a.bmp", Scalar("SELECT MFileName FROM orvserver.qmmap"));

    // A server that does not answer: no store, no limit.
    MapDbEndpoint closed = db;
    closed.port = testsupport::FreePort();
    EXPECT_EQ(MapStore::Unreachable, StoreMapPicture(closed, "c.bmp", "new").status);
    EXPECT_EQ(-1, MapPictureLimit(closed, &error));
    EXPECT_EQ("old", Scalar("SELECT MFileData FROM orvserver.qmmap"));
}

TEST_F(MapPicturesDb, AStoreWaitsForTheClientHoldingTheLockAndGivesUp)
{
    ASSERT_EQ(MapStore::Stored, StoreMapPicture(db, "a.bmp", "old").status);
    MYSQL_RES *held = server_.Connection().QuerySQL("SELECT GET_LOCK('deskview.qmmap', 0)");
    ASSERT_NE(nullptr, held);
    mysql_free_result(held);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MapStore::Busy, StoreMapPicture(db, "b.bmp", "new").status);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ("old", Scalar("SELECT MFileData FROM orvserver.qmmap"));
    mysql_free_result(server_.Connection().QuerySQL("SELECT RELEASE_LOCK('deskview.qmmap')"));
    EXPECT_EQ(MapStore::Stored, StoreMapPicture(db, "b.bmp", "new").status);
    EXPECT_EQ("new", Scalar("SELECT MFileData FROM orvserver.qmmap"));
}

TEST_F(MapPicturesDb, TheCacheFollowsTheServersPicture)
{
    const std::string cache = dir_ / "s.bmp";
    std::string error;
    EXPECT_EQ(MapFetch::None, RefreshMapCache(db, cache, &error));
    EXPECT_FALSE(std::filesystem::exists(cache));

    ASSERT_EQ(MapStore::Stored, StoreMapPicture(db, "a.bmp", "first picture").status);
    EXPECT_EQ(MapFetch::Fetched, RefreshMapCache(db, cache, &error));
    EXPECT_EQ("first picture", ReadFile(cache));
    EXPECT_EQ(MapFetch::Unchanged, RefreshMapCache(db, cache, &error));

    // Another client's picture of the same length.
    db_->Sql("UPDATE orvserver.qmmap SET MFileData = 'other picture'");
    EXPECT_EQ(MapFetch::Fetched, RefreshMapCache(db, cache, &error));
    EXPECT_EQ("other picture", ReadFile(cache));

    // A server that cannot be read leaves the cache as it is.
    MapDbEndpoint closed = db;
    closed.port = testsupport::FreePort();
    EXPECT_EQ(MapFetch::Failed, RefreshMapCache(closed, cache, &error));
    EXPECT_EQ("other picture", ReadFile(cache));

    // Deleted on the server: the cache goes too.
    db_->Sql("DELETE FROM orvserver.qmmap");
    EXPECT_EQ(MapFetch::Removed, RefreshMapCache(db, cache, &error));
    EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST(MapCacheName, ByAddressAndDatabasePortNeverAnotherFolder)
{
    const struct {
        const char *address;
        int port;
        const char *name;
    } cases[] = {
        {"127.0.0.1", 3306, "127.0.0.1_3306.bmp"},
        {"127.0.0.1", 3307, "127.0.0.1_3307.bmp"},
        {"cam-host.example", 1, "cam-host.example_1.bmp"},
        {"../../etc/passwd", 2, ".._.._etc_passwd_2.bmp"},
        {"..", 3, "___3.bmp"},
        {"fe80::1%eth0", 4, "fe80__1_eth0_4.bmp"},
        {"a\\b c", 5, "a_b_c_5.bmp"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.name, MapCacheFileName(c.address, c.port)) << c.address;
}
