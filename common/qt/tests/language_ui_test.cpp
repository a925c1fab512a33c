// Translating dialogs and menus, and the language menu and combo box, on Qt
// widgets under the offscreen platform.
#include "../../tests/services/LanguageFixture.h"

#include "ErrorBox.h"
#include "QtErrorBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

using testsupport::WriteFile;

namespace {

// The id goes into the dynamic property that translation reads, so a menu entry made here can be
// found by a numeric key. The menu owns the returned action.
QAction *Command(QMenu *menu, const char *text, unsigned id)
{
    QAction *a = menu->addAction(text);
    a->setProperty(CLANGUAGE_ID_PROPERTY, id);
    return a;
}

// W needs a constructor taking text and parent. The parent deletes the widget, so the raw pointers
// in the tests stay valid as long as their dialog does.
template <class W>
W *Control(QWidget *parent, unsigned id, const char *text)
{
    W *w = new W(text, parent);
    w->setProperty(CLANGUAGE_ID_PROPERTY, id);
    return w;
}

struct Item {
    unsigned id;
    std::string text;
    bool checked;
    bool operator==(const Item &o) const { return id == o.id && text == o.text && checked == o.checked; }
};

// Lives in the same namespace as Item so that gtest finds it by argument-dependent lookup and
// prints readable entries when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Item &i)
{
    return os << "{" << i.id << " " << i.text << (i.checked ? " checked" : "") << "}";
}

// An action without the id property yields an invalid QVariant, which toUInt() turns into 0.
std::vector<Item> Items(QMenu &menu)
{
    std::vector<Item> out;
    for (QAction *a : menu.actions())
        out.push_back({a->property(CLANGUAGE_ID_PROPERTY).toUInt(), a->text().toStdString(), a->isChecked()});
    return out;
}

std::vector<std::string> Entries(QComboBox &combo)
{
    std::vector<std::string> out;
    for (int i = 0; i < combo.count(); i++)
        out.push_back(combo.itemText(i).toStdString());
    return out;
}

// Pins the process locale to German, so tests that fall back to the system language expect 1031 on
// whatever machine they run.
class LanguageUi : public LanguageFixture {
protected:
    void SetUp() override
    {
        LanguageFixture::SetUp();
        // Only variables that are set get saved, and their values are copied into strings before
        // the calls below change the environment.
        for (const char *v : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char *s = getenv(v))
                saved_.push_back({v, s});
        // Both variables outrank LANG in GetSystemDefaultLangID, so either one left set would hide
        // the German value.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "de_DE.UTF-8", 1);
    }
    void TearDown() override
    {
        // A LANG that was unset before the test has no entry in saved_; without this line the
        // German value would leak into later tests.
        unsetenv("LANG");
        for (auto &s : saved_)
            setenv(s.first.c_str(), s.second.c_str(), 1);
        LanguageFixture::TearDown();
    }
    // The numeric prefixes fix the order, because Scan sorts by file name: English is position 0,
    // Deutsch 1 and the Chinese file 2.
    void ThreeLanguages()
    {
        AddLanguage("1-en.lng", "English", "1033");
        AddLanguage("2-de.lng", "Deutsch", "1031");
        AddLanguage("3-zh.lng", "\xE4\xB8\xAD\xE6\x96\x87", "2052");
    }
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(LanguageUi, TranslateDialogSetsEveryControlWithAKey)
{
    // Key 1006 is present but empty, and 1007 holds 1500 characters so that the cut to 1023 shows.
    std::string section = "[ABOUTDLG]\n100=About\n1001=Version\n1002=Close\n1003=Details\n1004=Remember\n"
                          "1005=typed\n1006=\n1007=" +
                          std::string(1500, 'x') + "\n";
    AddLanguage("de.lng", "Deutsch", "1031", section);
    CLanguage::SetLanguage(L"Deutsch");

    QDialog dlg;
    dlg.setProperty(CLANGUAGE_ID_PROPERTY, 100u);
    dlg.setWindowTitle("Title");
    auto *label = Control<QLabel>(&dlg, 1001, "label");
    auto *button = Control<QPushButton>(&dlg, 1002, "button");
    auto *group = new QGroupBox("group", &dlg);
    group->setProperty(CLANGUAGE_ID_PROPERTY, 1003u);
    // A child of the group box, not of the dialog itself: translation has to reach deeper levels
    // too.
    auto *nested = Control<QCheckBox>(group, 1004, "nested");
    auto *edit = new QLineEdit("edit", &dlg);
    edit->setProperty(CLANGUAGE_ID_PROPERTY, 1005u);
    auto *empty = Control<QLabel>(&dlg, 1006, "an empty value is a text");
    auto *longText = Control<QLabel>(&dlg, 1007, "long");
    // Two ways to stay unchanged: this label has an id without a key in the section, the next one
    // has no id at all.
    auto *noKey = Control<QLabel>(&dlg, 1999, "no key keeps");
    auto *noId = new QLabel("no id keeps", &dlg);

    CLanguage::TranslateDialog(&dlg, L"ABOUTDLG");
    EXPECT_EQ(dlg.windowTitle(), "About");
    EXPECT_EQ(label->text(), "Version");
    EXPECT_EQ(button->text(), "Close");
    EXPECT_EQ(group->title(), "Details");
    EXPECT_EQ(nested->text(), "Remember");
    EXPECT_EQ(edit->text(), "typed");
    EXPECT_EQ(empty->text(), "");
    EXPECT_EQ(longText->text().size(), 1023);
    EXPECT_EQ(noKey->text(), "no key keeps");
    EXPECT_EQ(noId->text(), "no id keeps");
}

TEST_F(LanguageUi, TranslateWithoutALanguageChangesNothing)
{
    // No language was set, so the current file path is empty and every lookup fails before a file
    // is read.
    QDialog dlg;
    auto *label = Control<QLabel>(&dlg, 1001, "label");
    CLanguage::TranslateDialog(&dlg, L"ABOUTDLG");
    EXPECT_EQ(label->text(), "label");
}

TEST_F(LanguageUi, MenuKeysByIdAndByPosition)
{
    // Commands are looked up by id, submenus by their path of zero-based positions. The top menu
    // counts Open 0, separator 1, Tools 2 and "No id" 3, so "|3" exists in the file but must not
    // reach the plain action.
    AddLanguage("de.lng", "Deutsch", "1031",
                "[SERVERMENU]\n201=Oeffnen\n|2=Werkzeuge\n301=\n|2|1=Mehr\n401=Tief\n|3=Unbenutzt\n");
    CLanguage::SetLanguage(L"Deutsch");
    QMenu top;
    QAction *open = Command(&top, "Open", 201);
    top.addSeparator();
    QMenu *tools = top.addMenu("Tools");          // position 2: key "|2"
    QAction *keep = Command(tools, "Keep", 301);  // an empty value is a text too
    QMenu *more = tools->addMenu("More");         // position 1 inside: "|2|1"
    QAction *deep = Command(more, "Deep", 401);
    QAction *plain = top.addAction("No id");      // no id counts as a separator

    CLanguage::TranslateMenu(&top, L"SERVERMENU", nullptr);
    EXPECT_EQ(open->text(), "Oeffnen");
    EXPECT_EQ(tools->title(), "Werkzeuge");
    EXPECT_EQ(tools->menuAction()->text(), "Werkzeuge");
    EXPECT_EQ(keep->text(), "");
    EXPECT_EQ(more->title(), "Mehr");
    EXPECT_EQ(deep->text(), "Tief");
    EXPECT_EQ(plain->text(), "No id");
}

TEST_F(LanguageUi, MenuBarAndParentKey)
{
    // The last argument of TranslateMenu is put in front of the position path: nullptr gives "|0"
    // and "|0|0", while "P" gives "P|1".
    AddLanguage("de.lng", "Deutsch", "1031", "[MAINMENU]\n|0=Datei\n|0|0=Letzte\nP|1=Unter\n");
    CLanguage::SetLanguage(L"Deutsch");
    QMenuBar bar;
    QMenu *file = bar.addMenu("File");
    QMenu *recent = file->addMenu("Recent");
    CLanguage::TranslateMenu(&bar, L"MAINMENU", nullptr);
    EXPECT_EQ(file->title(), "Datei");
    EXPECT_EQ(recent->title(), "Letzte");

    QMenu popup;
    // The entry is not translated but still takes position 0, which puts Sub at position 1.
    Command(&popup, "x", 0);   // id 0: skipped
    QMenu *sub = popup.addMenu("Sub");
    CLanguage::TranslateMenu(&popup, L"MAINMENU", L"P");
    EXPECT_EQ(sub->title(), "Unter");
}

TEST_F(LanguageUi, SetMenuItemTextByPosition)
{
    QMenu menu;
    Command(&menu, "a", 1);
    QAction *b = Command(&menu, "b", 2);
    CLanguage::SetMenuItemText(&menu, 1, L"\u00DCber");
    // The literal is split because a hex escape swallows all following hex digits, and the "be" of
    // "ber" would count as such.
    EXPECT_EQ(b->text(), QString::fromUtf8("\xC3\x9C" "ber"));
    // Position 5 lies beyond the two entries; the call must be harmless.
    CLanguage::SetMenuItemText(&menu, 5, L"ignored");
}

TEST_F(LanguageUi, FirstStartChecksTheSystemLanguageAndTheNextStartLoadsIt)
{
    ThreeLanguages();
    // Without an index file the chosen id reads as 0, so no language is loaded and 0 is written
    // back.
    CLanguage::LoadLanguage();
    EXPECT_EQ(CLanguage::GetLangFile(), L"");
    EXPECT_EQ(ChosenInIndex(), 0);

    QMenu menu;
    Command(&menu, "placeholder", 999);
    CLanguage::BuildLanguageMenu(&menu);
    // The placeholder is gone, and ids run from the default first id 103 by position. With 0
    // stored, the system language 1031 is checked and saved, but it is loaded only by the next
    // LoadLanguage.
    EXPECT_EQ(Items(menu), (std::vector<Item>{{103, "English", false},
                                              {104, "Deutsch", true},
                                              {105, "\xE4\xB8\xAD\xE6\x96\x87", false}}));
    EXPECT_EQ(ChosenInIndex(), 1031);

    // Clears only the state in memory; the index file keeps 1031, as it would across a restart.
    language::Reset();   // the next start
    CLanguage::LoadLanguage();
    EXPECT_EQ(CLanguage::GetLangID(), 1031);
}

TEST_F(LanguageUi, MenuSkipsNamelessFilesButCountsThem)
{
    AddLanguage("1-en.lng", "English", "1033");
    AddLanguage("2-x.lng", nullptr, "1031");
    AddLanguage("3-zh.lng", "Chinese", "2052");
    ASSERT_TRUE(WriteFile(index(), "[Main]\nLanguage=2052\n"));
    CLanguage::SetFirstCommandId(101);
    QMenu menu;
    Command(&menu, "placeholder", 999);
    CLanguage::BuildLanguageMenu(&menu);
    // The nameless second file gets no entry but uses up id 102, so Chinese is 103. An id
    // therefore always maps to the same position in the sorted file list.
    EXPECT_EQ(Items(menu), (std::vector<Item>{{101, "English", false}, {103, "Chinese", true}}));
}

TEST_F(LanguageUi, MenuListsAtMostFiftyLanguages)
{
    for (int i = 0; i < 51; i++) {
        char name[32], id[16];
        // The zero padding makes the sort by name agree with the numeric order.
        snprintf(name, sizeof name, "L%02d", i);
        snprintf(id, sizeof id, "%d", 5000 + i);
        AddLanguage(std::string(name) + ".lng", name, id);
    }
    // 5050 belongs to L50, the 51st file, which falls just outside the limit.
    ASSERT_TRUE(WriteFile(index(), "[Main]\nLanguage=5050\n"));
    QMenu menu;
    CLanguage::BuildLanguageMenu(&menu);
    std::vector<Item> items = Items(menu);
    // Must be an ASSERT, since front() and back() are undefined on an empty vector. The last id is
    // 103 + 49 = 152.
    ASSERT_EQ(items.size(), 50u);
    EXPECT_EQ(items.front(), (Item{103, "L00", false}));
    EXPECT_EQ(items.back(), (Item{152, "L49", false}));
    for (const Item &i : items)
        EXPECT_FALSE(i.checked) << "the 51st file, the chosen one, is not listed";
}

TEST_F(LanguageUi, MenuWithoutAMatchChecksNothing)
{
    ThreeLanguages();
    // A nonzero choice that no file carries: it is kept as it stands and not replaced by the
    // system language, unlike a stored 0.
    ASSERT_TRUE(WriteFile(index(), "[Main]\nLanguage=1049\n"));
    QMenu menu;
    CLanguage::BuildLanguageMenu(&menu);
    for (const Item &i : Items(menu))
        EXPECT_FALSE(i.checked) << i;
    EXPECT_EQ(Items(menu).size(), 3u) << "an empty menu gets the first language too";
    EXPECT_EQ(ChosenInIndex(), 1049);
}

TEST_F(LanguageUi, ComboListsByIdAndSelectsTheChosen)
{
    ThreeLanguages();
    ASSERT_TRUE(WriteFile(index(), "[Main]\nLanguage=2052\n"));
    CLanguage::SetFirstCommandId(101);
    QComboBox combo;
    combo.addItem("placeholder");
    int changes = 0;
    // Connected after the placeholder was added, because the first item of an empty combo box
    // changes the current index and would be counted.
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { changes++; });
    EXPECT_EQ(CLanguage::FillLanguageCombo(&combo), 2);
    EXPECT_EQ(changes, 0) << "filling is not a choice of the user";
    EXPECT_EQ(Entries(combo), (std::vector<std::string>{"English", "Deutsch", "\xE4\xB8\xAD\xE6\x96\x87"}));
    EXPECT_EQ(combo.currentIndex(), 2);

    // The counter is reset, so a second fill gives the same indexes.
    QComboBox again;
    again.addItem("placeholder");
    EXPECT_EQ(CLanguage::FillLanguageCombo(&again), 2);
    EXPECT_EQ(Entries(again), Entries(combo));
}

TEST_F(LanguageUi, ComboWithoutAMatchSelectsNothing)
{
    ThreeLanguages();
    ASSERT_TRUE(WriteFile(index(), "[Main]\nLanguage=1049\n"));
    CLanguage::SetFirstCommandId(101);
    QComboBox combo;
    combo.addItem("placeholder");
    // -1 reports that nothing is selected, yet all three languages are still listed.
    EXPECT_EQ(CLanguage::FillLanguageCombo(&combo), -1);
    EXPECT_EQ(combo.count(), 3);
}

TEST_F(LanguageUi, ComboFallsBackToTheSystemLanguage)
{
    ThreeLanguages();
    CLanguage::SetFirstCommandId(101);
    QComboBox combo;
    combo.addItem("placeholder");
    // No index file exists, so the German locale selects position 1, and its id is stored as the
    // choice.
    EXPECT_EQ(CLanguage::FillLanguageCombo(&combo), 1);
    EXPECT_EQ(ChosenInIndex(), 1031);
}

TEST(QtErrorBox, InstallsWithoutShowingAnything)
{
    // Only the installing is exercised; no error is raised in this test.
    InstallQtErrorBox();
    SetErrorBoxShower(nullptr);
}

} // namespace
