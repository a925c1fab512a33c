// A CMySQLConfig opened on the test binary's private MariaDB, with the tables
// a test uses emptied first.
#pragma once

#include <string.h>

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "CMySQLConfig.h"
#include "TestDatabase.h"

// Texts that have broken SQL layers: quotes, backslashes, LIKE wildcards,
// accents, CJK, a 4-byte emoji.
inline const char *const kHardTexts[] = {
    "plain",
    "it's",
    "back\\slash\\",
    "100% _under_",
    "caf\xc3\xa9 \xc3\xa0 l'\xc3\xa9t\xc3\xa9",
    "\xe6\x91\x84\xe5\x83\x8f\xe6\x9c\xba\xe4\xb8\x80",
    "cam \xf0\x9f\x93\xb7 \xf0\x9f\x98\x80",
    "x'); DROP TABLE qmipc; --",
    "\\'; --",
};

// 255 bytes: the most a 256-byte record field carries.
inline std::string Text255(char fill = 'a')
{
    return std::string(255, fill);
}

// 255 bytes of UTF-8 made of whole 3-byte characters.
inline std::string Cjk255()
{
    std::string s;
    while (s.size() + 3 <= 255)
        s += "\xe5\xbd\x95";
    return s;
}

template <size_t N>
void SetText(char (&field)[N], const std::string &value)
{
    ASSERT_LT(value.size(), N);
    memset(field, 0, N);
    memcpy(field, value.data(), value.size());
}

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

// A cv_ list on the heap, freed with its rows (cv_list_free frees the record too).
struct RowList {
    RowList() : list((cv_list_t *)cv_malloc(sizeof(cv_list_t))) {}
    ~RowList() { cv_list_free(list); }
    RowList(const RowList &) = delete;
    RowList &operator=(const RowList &) = delete;
    template <class R>
    R *at(int i) { return (R *)cv_list_get(list, i); }
    int count() const { return cv_list_count(list); }
    cv_list_t *list;
};

// Upper-case hex of the bytes, to compare with SQL HEX() (the mariadb client's
// batch output escapes backslashes).
inline std::string Hex(const std::string &bytes)
{
    std::string hex;
    for (unsigned char c : bytes) {
        hex += "0123456789ABCDEF"[c >> 4];
        hex += "0123456789ABCDEF"[c & 15];
    }
    return hex;
}
