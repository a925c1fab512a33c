// What the two media libraries export, read with nm from the built libraries
// and held against their public headers: each exports the classes and
// functions its headers mark, all in its own namespace, nothing else (no
// helper, no standard-library instantiation), and no exported name is in both.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

struct Library {
    std::string file, headers, ns, macro;
};

void PrintTo(const Library &lib, std::ostream *os)
{
    *os << lib.ns;
}

const Library kCamlink{CAMLINK_LIBRARY, CAMLINK_HEADERS, "camlink", "CAMLINK_API"};
const Library kRelay{STREAMRELAY_LIBRARY, STREAMRELAY_HEADERS, "streamrelay", "STREAMRELAY_API"};

// The defined dynamic symbols, mangled and demangled.
struct Exports {
    std::set<std::string> mangled;
    std::vector<std::string> demangled;
};

Exports ReadExports(const std::string &file)
{
    Exports e;
    for (bool demangle : {false, true}) {
        std::string out;
        std::vector<std::string> argv = {"nm", "-D", "--defined-only"};
        if (demangle)
            argv.push_back("--demangle");
        argv.push_back(file);
        EXPECT_EQ(0, testsupport::RunCommand(argv, &out)) << file;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            // "<address> <type> <name>"
            size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
            if (b == std::string::npos)
                continue;
            std::string name = line.substr(b + 1);
            if (demangle)
                e.demangled.push_back(name);
            else
                e.mangled.insert(name);
        }
    }
    return e;
}

// The classes and functions a library's public headers mark for export, and
// its plain C functions.
struct Declared {
    std::set<std::string> entities;
    std::set<std::string> cFunctions;
};

Declared ReadHeaders(const Library &lib)
{
    Declared d;
    DIR *dir = opendir(lib.headers.c_str());
    EXPECT_NE(dir, nullptr) << lib.headers;
    if (!dir)
        return d;
    std::regex klass("class " + lib.macro + R"( (\w+))");
    std::regex function("(extern \"C\" )?" + lib.macro + R"( [\w\s\*&:<>]*?(\w+)\()");
    while (struct dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() < 3 || name.compare(name.size() - 2, 2, ".h") != 0)
            continue;
        // Declarations only: the macro's own definition is no export.
        std::string text = std::regex_replace(testsupport::ReadFile(lib.headers + "/" + name),
                                              std::regex("#define[^\n]*"), "");
        for (std::sregex_iterator it(text.begin(), text.end(), klass), end; it != end; ++it)
            d.entities.insert((*it)[1]);
        for (std::sregex_iterator it(text.begin(), text.end(), function), end; it != end; ++it) {
            if ((*it)[1].matched)
                d.cFunctions.insert((*it)[2]);
            else
                d.entities.insert((*it)[2]);
        }
    }
    closedir(dir);
    return d;
}

// The library entity a demangled C++ symbol belongs to ("ns::Entity"), or ""
// when it is not a plain member or function of the namespace (a template's
// instantiation shows its return type in front).
std::string EntityOf(std::string symbol, const std::string &ns)
{
    for (const char *prefix : {"typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ",
                               "non-virtual thunk to ", "virtual thunk to "}) {
        if (symbol.rfind(prefix, 0) == 0) {
            symbol = symbol.substr(strlen(prefix));
            break;
        }
    }
    symbol = symbol.substr(0, symbol.find('('));
    if (symbol.rfind(ns + "::", 0) != 0 || symbol.find(' ') != std::string::npos)
        return "";
    std::string rest = symbol.substr(ns.size() + 2);
    return rest.substr(0, rest.find("::"));
}

class LibraryExports : public ::testing::TestWithParam<Library> {};

TEST_P(LibraryExports, WhatThePublicHeadersDeclareAndNothingElse)
{
    const Library &lib = GetParam();
    Exports exports = ReadExports(lib.file);
    Declared declared = ReadHeaders(lib);
    ASSERT_FALSE(exports.demangled.empty()) << lib.file;
    ASSERT_FALSE(declared.entities.empty()) << lib.headers;

    std::set<std::string> seen;
    for (const std::string &symbol : exports.demangled) {
        if (declared.cFunctions.count(symbol)) {
            EXPECT_EQ(exports.mangled.count(symbol), 1u) << symbol << " is exported unmangled";
            seen.insert(symbol);
            continue;
        }
        std::string entity = EntityOf(symbol, lib.ns);
        EXPECT_TRUE(declared.entities.count(entity)) << lib.file << " exports " << symbol;
        seen.insert(entity);
    }
    for (const std::string &entity : declared.entities)
        EXPECT_TRUE(seen.count(entity)) << lib.ns << "::" << entity << " is declared but not exported";
    for (const std::string &c : declared.cFunctions)
        EXPECT_TRUE(seen.count(c)) << c << " is declared but not exported";
}

INSTANTIATE_TEST_SUITE_P(Both, LibraryExports, ::testing::Values(kCamlink, kRelay),
                         [](const ::testing::TestParamInfo<Library> &i) { return i.param.ns; });

TEST(LibraryExports, NoNameInBoth)
{
    Exports camlink = ReadExports(kCamlink.file), relay = ReadExports(kRelay.file);
    for (const std::string &symbol : camlink.mangled)
        EXPECT_EQ(relay.mangled.count(symbol), 0u) << symbol << " is exported by both libraries";
    // The classes of the same names stay apart by their namespaces.
    std::set<std::string> camlinkEntities, relayEntities;
    for (const std::string &s : camlink.demangled)
        camlinkEntities.insert(EntityOf(s, "camlink"));
    for (const std::string &s : relay.demangled)
        relayEntities.insert(EntityOf(s, "streamrelay"));
    for (const char *both : {"CVideoSession", "CFileVideoSession", "CUrlVideoSession", "CMotionDetector",
                             "CVideoDisplayer"}) {
        EXPECT_TRUE(camlinkEntities.count(both)) << both;
        EXPECT_TRUE(relayEntities.count(both)) << both;
    }
}

} // namespace
