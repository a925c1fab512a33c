// A CMySQLConfig opened on the test binary's private MariaDB, with the tables
// a test uses emptied first.
#pragma once

#include <string.h>

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "CMySQLConfig.h"
#include "DbRecordTestSupport.h"
#include "TestDatabase.h"

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = &testsupport::TestDatabase::Shared();
        ASSERT_TRUE(db_->Running()) << "the private MariaDB did not start";
        ASSERT_TRUE(Open(cfg_, "orvserver"));
    }
    void TearDown() override
    {
        cfg_.Close();
    }

    bool Open(CMySQLConfig &cfg, const char *database) { return db_->OpenConfig(cfg, database); }

    // Empties tables of "orvserver" (or of the database named "db.table").
    void Empty(std::initializer_list<const char *> tables) { ASSERT_EQ(0, db_->Truncate(tables)); }

    std::string Scalar(const std::string &sql) { return db_->Scalar(sql); }

    testsupport::TestDatabase *db_ = nullptr;
    CMySQLConfig cfg_;
};
