// User-visible texts in the language the user chose. Translations live in
// language files, Lang/*.lng beside the program (GetProgramDirectory() + "/Lang"),
// INI syntax in UTF-8 or UTF-16 with a byte-order mark; the choice is kept in
// Lang/Language.ini, section "Main", key "Language" (a decimal Windows language
// id, 0 for none). Every text has an English default in the code, so the program
// works without any language file.
//
// A .lng file has section "LANGUAGE" (keys "Language", the display name, and
// "LangID"), section "PROMPT" (six-digit text ids) and a section per dialog or
// menu: key = control or command id in decimal, "|%u" for a pop-up at a position
// of the top menu, "<parent key>|%u" for a pop-up inside a pop-up.
//
// All state is process-wide: the current language file, its id, and the counter
// of language command ids that BuildLanguageMenu and FillLanguageCombo hand out.
// Language files are listed in name order. A prompt whose value is empty counts
// as missing; a control or menu key with an empty value sets an empty text.
//
// The operations on windows, menus and combo boxes work on Qt widgets and live
// in the library cvcommon_qt. A widget or action carries its numeric control or
// command id as the dynamic property "ctrlId" (CLANGUAGE_ID_PROPERTY), an
// unsigned integer; widgets without it are left alone, actions without it count
// as separators.
#ifndef CLANGUAGE_H
#define CLANGUAGE_H

#include <stdint.h>

#include <string>

class QWidget;
class QMenu;
class QMenuBar;
class QComboBox;

#define CLANGUAGE_ID_PROPERTY "ctrlId"

class CLanguage {
public:
    // Called once at start: takes the language named by its id in Language.ini
    // (none when the id is 0 or no file has it) and writes the id back.
    static void LoadLanguage();
    // Makes the .lng file whose "Language" equals name (letter case aside) the
    // current one and writes its id to Language.ini; when none matches, 0 is
    // written and the current language stays.
    static void SetLanguage(const wchar_t *name);
    // The text of id in section "PROMPT" of the current file, else the default;
    // either cut to size - 1 characters. Returns the number of characters copied.
    static int GetPromptString(const wchar_t *id, wchar_t *buffer, int size, const wchar_t *def);
    static uint16_t GetLangID();
    static std::wstring GetLangFile();

    // First language command id: 103 in the server (the default), 101 in the
    // client. Also resets the counter; call before building the language menu.
    static void SetFirstCommandId(unsigned id);
    static unsigned GetFirstCommandId();
    // The system's language id from the locale (LC_ALL, LC_MESSAGES, LANG), 1033 when unknown.
    static uint16_t GetSystemDefaultLangID();

    // ---- cvcommon_qt ----
    // Translates the window and all its children, recursively.
    static void TranslateDialog(QWidget *window, const wchar_t *section);
    // Sets the widget's text (a window's title; a group box's title; else its
    // "text" property) from the key "%u" of its ctrlId, when the section has it.
    static void TranslateControl(QWidget *window, const wchar_t *section);
    // parentKey is NULL at the top.
    static void TranslateMenu(QMenu *menu, const wchar_t *section, const wchar_t *parentKey);
    static void TranslateMenu(QMenuBar *menu, const wchar_t *section, const wchar_t *parentKey);
    static void SetMenuItemText(QMenu *menu, int position, const wchar_t *text);
    // Puts one checkable item per language into the menu, ids from the first
    // command id on (at most 50), and checks the chosen language. The first
    // language replaces the menu's first item. The counter is not reset: once per
    // process. The caller handles the items' triggering through their ctrlId and
    // text (the display name for SetLanguage).
    static void BuildLanguageMenu(QMenu *menu);
    // Lists the languages at index (id - 101) and selects the chosen one; returns
    // the selected index, -1 when none. The combo's signals are blocked meanwhile,
    // so react to the user's choice through activated/currentIndexChanged as usual.
    static int FillLanguageCombo(QComboBox *combo);
};

#endif
