// The client's access objects opened on the test binary's private MariaDB:
// local_ on "orvclient", server_ on "orvserver", passwords sealed with a key in
// a folder of the test's own.
#pragma once

#include <string.h>

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "CMySQLConfig.h"
#include "DbRecordTestSupport.h"
#include "TestDatabase.h"

using clientcore::CMySQLConfig;
using clientcore::CPasswordSeal;

class ClientDBTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = &testsupport::TestDatabase::Shared();
        ASSERT_TRUE(db_->Running()) << "the private MariaDB did not start";
        keyPath_ = keyDir_.path() + "/deskview/secret.key";
        local_.SetPasswordSeal(CPasswordSeal(keyPath_));
        server_.SetPasswordSeal(CPasswordSeal(keyPath_));
        ASSERT_TRUE(Open(local_, "orvclient"));
        ASSERT_TRUE(Open(server_, "orvserver"));
    }
    void TearDown() override
    {
        local_.Close();
        server_.Close();
    }

    bool Open(CMySQLConfig &cfg, const char *database) { return db_->OpenConfig(cfg, database); }
    // Empties tables named "database.table".
    void Empty(std::initializer_list<const char *> tables) { ASSERT_EQ(0, db_->Truncate(tables)); }

    std::string Scalar(const std::string &sql) { return db_->Scalar(sql); }
    static std::string Other(const std::string &text) { return text == "plain" ? "it's" : "plain"; }

    testsupport::TestDatabase *db_ = nullptr;
    testsupport::TempDir keyDir_{"key"};
    std::string keyPath_;
    CMySQLConfig local_;
    CMySQLConfig server_;
};
