// A program folder with a Lang folder for the language tests; the language state
// is process-wide, so each test starts from a clean one.
#pragma once

#include "CLanguage.h"
#include "LanguageFiles.h"
#include "ProfileFile.h"
#include "TestSupport.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

class LanguageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORV_PROGRAM_DIR", dir_.path().c_str(), 1);
        mkdir(lang().c_str(), 0755);
        language::Reset();
    }
    void TearDown() override
    {
        unsetenv("ORV_PROGRAM_DIR");
        language::Reset();
    }
    std::string lang() const { return dir_ / "Lang"; }
    std::string index() const { return lang() + "/Language.ini"; }
    // A language file with its name and id (nullptr leaves a key out) and more text.
    void AddLanguage(const std::string &file, const char *name, const char *id, const std::string &more = "")
    {
        std::string text = "[LANGUAGE]\n";
        if (name)
            text += std::string("Language=") + name + "\n";
        if (id)
            text += std::string("LangID=") + id + "\n";
        ASSERT_TRUE(testsupport::WriteFile(lang() + "/" + file, text + more));
    }
    int ChosenInIndex() const { return ProfileGetInt(index(), "Main", "Language", -1); }

    testsupport::TempDir dir_{"lang"};
};
