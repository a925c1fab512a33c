// Parsing of a dotted version text, apart so a table can test it.
#ifndef VERSION_TEXT_H
#define VERSION_TEXT_H

#include <string>

// "a.b.c.d" (missing parts count as 0) to "%d.%d.%d.%d"; 0 when the text holds no
// version (empty, not numbers, a part above 65535 or more than four parts).
int FormatVersionText(const char *version, std::string &text);

#endif
