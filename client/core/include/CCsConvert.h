// Text conversion between the window side (UTF-16, QString) and the database
// and network side (UTF-8). Only converts: statements escape their texts with
// the connection, so a text converted here must not be escaped again.
// Code page 0 is the system's multibyte text, which is UTF-8 here, and 65001
// is UTF-8; other code pages are refused.
#ifndef CCSCONVERT_H
#define CCSCONVERT_H

#include <QString>

namespace clientcore {

#define CS_CODEPAGE_ANSI 0
#define CS_CODEPAGE_UTF8 65001

class CCsConvert {
public:
    // The process-wide converter, made at the first call (start-up calls it
    // before any other thread exists).
    static CCsConvert *GetInstance();
    ~CCsConvert();

    // UTF-8 to UTF-16 in a buffer of size units: at most size - 1 units and the
    // terminator, never half a surrogate pair. The units written with the
    // terminator; 0 for a NULL or empty text, a NULL buffer or another code page.
    int MultiByteToUnicode(int codePage, const char *text, char16_t *buffer, int size);
    // UTF-16 to UTF-8 in a buffer of size bytes: at most size - 1 bytes, ending
    // at a whole character, and the terminator. The bytes written with the
    // terminator; 0 for a NULL or empty text, a NULL buffer or another code page.
    int UnicodeToMultiByte(int codePage, const char16_t *text, char *buffer, int size);

    // The same for QString.
    QString ToQString(const char *utf8);
    int FromQString(const QString &text, char *buffer, int size);

private:
    CCsConvert() = default;
    CCsConvert(const CCsConvert &) = delete;
    CCsConvert &operator=(const CCsConvert &) = delete;
};

} // namespace clientcore

#endif
