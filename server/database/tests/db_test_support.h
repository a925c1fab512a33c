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

    bool Open(CMySQLConfig &cfg, const char *database)
    {
        std::string port = std::to_string(db_->port());
        return cfg.Open("127.0.0.1", database, port.c_str(), "root", db_->password().c_str());
    }

    // Empties tables of "orvserver" (or of the database named "db.table").
    void Empty(std::initializer_list<const char *> tables)
    {
        std::string sql;
        for (const char *t : tables)
            sql += std::string("TRUNCATE TABLE ") + (strchr(t, '.') ? "" : "orvserver.") + t + ";";
        ASSERT_EQ(0, db_->Sql(sql));
    }

    std::string Scalar(const std::string &sql) { return db_->Scalar(sql); }

    testsupport::TestDatabase *db_ = nullptr;
    CMySQLConfig cfg_;
};
