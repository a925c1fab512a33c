// Wide text in memory, UTF-8 on disk and on the wire. wchar_t is 4 bytes here,
// so a wide string holds one code point per element.
#ifndef WIDE_TEXT_H
#define WIDE_TEXT_H

#include <string>

// Invalid UTF-8 bytes become U+FFFD; a lone surrogate in wide text is written as U+FFFD.
std::wstring Utf8ToWide(const std::string &text);
std::string WideToUtf8(const std::wstring &text);

// The length of UTF-8 text cut to at most maxBytes bytes at a character
// boundary (length when it fits).
size_t Utf8CutLength(const char *text, size_t length, size_t maxBytes);

// Letter case folded the way the profile files and language names compare:
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals.
wchar_t FoldCase(wchar_t c);
bool EqualsNoCase(const std::wstring &a, const std::wstring &b);
// The same on UTF-8 text.
bool EqualsNoCaseUtf8(const std::string &a, const std::string &b);

#endif
