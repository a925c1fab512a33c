// Text conversions exported for the server: text is UTF-8 here, so code
// pages are ignored.
#include <string.h>

#include <string>

#include "StreamrelayManager.h"
#include "WideText.h"

int Multibyte_2_Widechar(int, const char* pText, wchar_t* pWide, int nWideSize)
{
    if (pText == nullptr || pWide == nullptr || pText[0] == 0 || nWideSize <= 0)
        return 0;
    std::wstring wide = Utf8ToWide(pText);
    if ((int)wide.size() + 1 >= nWideSize)
        return 0;
    wmemcpy(pWide, wide.c_str(), wide.size() + 1);
    return (int)wide.size() + 1;
}

int Widechar_2_Multibyte(int, const wchar_t* pWide, char* pText, int nTextSize, int bEscape)
{
    if (pWide == nullptr || pText == nullptr || pWide[0] == 0 || nTextSize <= 0)
        return 0;
    std::wstring source;
    for (const wchar_t* p = pWide; *p; p++) {
        if (bEscape && (*p == L'\\' || *p == L'\''))
            source += L'\\';
        source += *p;
    }
    // Text that does not fit is refused whole: a cut path or SQL text would
    // name something else.
    std::string text = WideToUtf8(source);
    if ((int)text.size() + 1 > nTextSize)
        return 0;
    memcpy(pText, text.c_str(), text.size() + 1);
    return (int)text.size() + 1;
}
