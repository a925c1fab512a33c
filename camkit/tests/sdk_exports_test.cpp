// The shared library exports exactly the plain C names of its public header.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "TestSupport.h"

// Compares the names a regex finds in the header with those nm lists for the built library, so
// both a missing export and a stray one fail.
TEST(SdkExports, TheSharedLibraryExportsTheHeadersNamesAndNothingElse)
{
    std::set<std::string> declared;
    std::ifstream header(CAMKIT_PUBLIC_HEADER);
    std::stringstream text;
    text << header.rdbuf();
    std::string all = text.str();
    // Only names starting with Qm_ or QM_ are collected. A function exported under another prefix
    // is missing from this set and fails the final comparison.
    std::regex declaration(R"(CAMKIT_API\s+[A-Za-z_][A-Za-z0-9_ ]*?\*?\s*\b((?:Qm|QM)_[A-Za-z0-9_]+)\s*\()");
    for (std::sregex_iterator it(all.begin(), all.end(), declaration), end; it != end; ++it)
        declared.insert((*it)[1]);
    // An unreadable header or a pattern that stopped matching ends the test here, before two poor
    // sets are compared.
    ASSERT_GT(declared.size(), 90u);

    std::string out;
    ASSERT_EQ(0, testsupport::RunCommand({"nm", "-D", "--defined-only", CAMKIT_SHARED_LIBRARY}, &out));
    std::set<std::string> exported;
    std::istringstream lines(out);
    std::string address, kind, name;
    while (lines >> address >> kind >> name) {
        if (kind == "T" || kind == "W" || kind == "D" || kind == "B" || kind == "V" || kind == "R")
            exported.insert(name);
    }
    std::set<std::string> ours;
    for (const std::string &n : exported) {
        // The sanitizers' and the linker's own symbols aside, every export is ours.
        if (n.compare(0, 2, "__") == 0 || n == "_init" || n == "_fini" || n == "_edata" || n == "_end")
            continue;
        ours.insert(n);
    }
    EXPECT_EQ(declared, ours);
}
