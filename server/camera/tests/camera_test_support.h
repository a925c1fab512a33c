// The camera module's tests: g_DBConfig on the binary's private MariaDB, the
// tables a test uses emptied, and storage units mapped to temporary folders.
#pragma once

#include <string.h>
#include <sys/stat.h>

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "CMySQLConfig.h"
#include "DriveMap.h"
#include "TestDatabase.h"
#include "TestSupport.h"

// Closes g_DBConfig before the private MariaDB stops at the end of the binary.
class CloseServerDatabase : public ::testing::Environment {
public:
    void TearDown() override { g_DBConfig.Close(); }
};
inline ::testing::Environment *const kCloseServerDatabase =
    ::testing::AddGlobalTestEnvironment(new CloseServerDatabase);

class CameraDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = &testsupport::TestDatabase::Shared();
        ASSERT_TRUE(db_->Running()) << "the private MariaDB did not start";
        if (!g_DBConfig.IsOpen()) {
            std::string port = std::to_string(db_->port());
            ASSERT_TRUE(g_DBConfig.Open("127.0.0.1", "orvserver", port.c_str(), "root", db_->password().c_str()));
        }
        Empty({"qmrecordfile", "qmmailtosend", "qmlog", "qmipc", "qmschedule", "qmtimeslice", "qmipcschedule",
               "qmevent", "qmaction", "qmmotion"});
        DriveMapClear();
        e_ = dir_ / "E";
        f_ = dir_ / "F";
        mkdir(e_.c_str(), 0755);
        mkdir(f_.c_str(), 0755);
        ASSERT_EQ(0, DriveMapSet('E', e_));
        ASSERT_EQ(0, DriveMapSet('F', f_));
        Param("MSaveDir", "E:");
        Param("MDirFreeSpace", "100");
        Param("MAutoDeleteFile", "0");
        Param("MRecordLength", "30");
        db_->Sql("UPDATE orvserver.qmsmtp SET MAttachmentType = 0 WHERE MSMTPID = 1");
    }
    void TearDown() override { DriveMapClear(); }

    void Empty(std::initializer_list<const char *> tables)
    {
        std::string sql;
        for (const char *t : tables)
            sql += std::string("TRUNCATE TABLE orvserver.") + t + ";";
        ASSERT_EQ(0, db_->Sql(sql));
    }
    void Param(const std::string &name, const std::string &value)
    {
        ASSERT_EQ(0, db_->Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('" + name + "', '" + value +
                              "')"));
    }
    std::string Scalar(const std::string &sql) { return db_->Scalar(sql); }
    int Count(const std::string &where)
    {
        return atoi(Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE " + where).c_str());
    }

    testsupport::TestDatabase *db_ = nullptr;
    testsupport::TempDir dir_{"cam"};
    std::string e_, f_;
};

// Makes every folder of path (like mkdir -p).
inline void MakeFolders(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    }
}

inline bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
