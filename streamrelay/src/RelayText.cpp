// Text conversions exported for the server: text is UTF-8 here, so code
// pages are ignored.
#include <string.h>

#include <string>

#include "StreamrelayManager.h"
#include "TextConversion.h"
#include "WideText.h"

extern "C" int Multibyte_2_Widechar(int, const char* pText, wchar_t* pWide, int nWideSize)
{
    if (pText == nullptr || pWide == nullptr || pText[0] == 0 || nWideSize <= 0)
        return 0;
    std::wstring wide = Utf8ToWide(pText);
    if ((int)wide.size() + 1 >= nWideSize)
        return 0;
    wmemcpy(pWide, wide.c_str(), wide.size() + 1);
    return (int)wide.size() + 1;
}

// The camera library's conversion: text that does not fit is refused whole, a
// cut path or SQL text would name something else.
extern "C" int Widechar_2_Multibyte(int, const wchar_t* pWide, char* pText, int nTextSize, int bEscape)
{
    return mediacore::WideToMultibyte(pWide, pText, nTextSize, bEscape);
}
