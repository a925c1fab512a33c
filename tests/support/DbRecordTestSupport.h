// Rows for database tests of both programs: texts that have broken SQL
// layers, records filled and compared field by field through their column maps,
// and a cv_ list that frees its rows.
#pragma once

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DBLayer.h"
#include "cv_common.h"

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

inline std::vector<std::string> RoundTripTexts()
{
    std::vector<std::string> texts(std::begin(kHardTexts), std::end(kHardTexts));
    texts.push_back(Text255('z'));
    texts.push_back(Cjk255());
    texts.push_back(std::string(254, '\\') + "'");   // escapes to 510 bytes
    return texts;
}

// Fills every field but the key and those named in skip: texts with the text
// (cut to the field at a character boundary), integers with seed + index.
inline void Fill(const dblayer::TableDef &def, void *rec, const std::string &text, int seed,
                 std::set<std::string> skip = {})
{
    char *base = (char *)rec;
    for (int i = 1; i < def.count; ++i) {
        const dblayer::FieldDef &f = def.fields[i];
        if (skip.count(f.name))
            continue;
        if (f.kind == dblayer::FIELD_INT) {
            int v = seed + i;
            memcpy(base + f.offset, &v, sizeof(v));
        } else {
            memset(base + f.offset, 0, f.size);
            dblayer::CopyText(base + f.offset, f.size, text.c_str());
        }
    }
}

// Compares the fields [from, to] of two records, naming the first difference.
inline void ExpectSameFields(const dblayer::TableDef &def, const void *want, const void *got, int from, int to,
                             std::set<std::string> skip = {})
{
    const char *a = (const char *)want, *b = (const char *)got;
    for (int i = from; i <= to; ++i) {
        const dblayer::FieldDef &f = def.fields[i];
        if (skip.count(f.name))
            continue;
        if (f.kind == dblayer::FIELD_INT) {
            int x, y;
            memcpy(&x, a + f.offset, sizeof(int));
            memcpy(&y, b + f.offset, sizeof(int));
            EXPECT_EQ(x, y) << def.table << "." << f.name;
        } else {
            EXPECT_STREQ(a + f.offset, b + f.offset) << def.table << "." << f.name;
        }
    }
}
