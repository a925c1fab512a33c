/*
 * Converts between UTF-8 and wide strings and compares text without regard to case. One wide
 * character holds a whole code point, so no surrogate pairs are made or joined. Bad input never
 * fails a conversion: it becomes U+FFFD. The UTF-8 comparison decodes both sides and then folds
 * them one character at a time.
 */
#include "WideText.h"

#include <cstdint>

static void AppendUtf8(std::string &out, uint32_t cp)
{
    // Surrogates and values past U+10FFFF have no UTF-8 form, so they are replaced before a length
    // is chosen.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC splits into 2, 0x02 and 0x2C, giving the bytes E2 82 AC.
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | (cp >> 18));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

std::wstring Utf8ToWide(const std::string &text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = (unsigned char)text[i];
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out += (wchar_t)0xFFFD;
            i++;
            continue;
        }
        bool ok = i + len <= n;
        for (size_t k = 1; ok && k < len; k++) {
            unsigned char cc = (unsigned char)text[i + k];
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // Over-long forms and surrogates are not valid UTF-8.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 AF decodes to 0x2F, which is below the two-byte minimum of 0x80, so it is refused.
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out += (wchar_t)0xFFFD;
            // Only the lead byte is skipped, so a valid character right after it is still found. A
            // cut-off E2 82 therefore gives two U+FFFD.
            i++;
            continue;
        }
        out += (wchar_t)cp;
        i += len;
    }
    return out;
}

std::string WideToUtf8(const std::wstring &text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        AppendUtf8(out, (uint32_t)c);
    return out;
}

wchar_t FoldCase(wchar_t c)
{
    uint32_t u = (uint32_t)c;
    // Capitals are mapped to small letters one to one; a character outside the ranges below comes
    // back unchanged.
    if (u >= 'A' && u <= 'Z')
        return (wchar_t)(u + 32);
    if (u < 0xC0)
        return c;
    if (u <= 0xDE && u != 0xD7)
        return (wchar_t)(u + 32);
    if (u >= 0x100 && u <= 0x17F) {
        // Latin Extended-A pairs capitals and small letters as even/odd, with a
        // shifted run from U+0139 to U+0148 and from U+0179 to U+017E.
        if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E))
            return (wchar_t)((u & 1) ? u + 1 : u);
        if (u == 0x178)
            return (wchar_t)0xFF;
        // These have no partner beside them, so the even/odd rule would change them into an
        // unrelated letter.
        if (u == 0x130 || u == 0x131 || u == 0x138 || u == 0x149 || u == 0x17F)
            return c;
        return (wchar_t)((u & 1) ? u : u + 1);
    }
    if (u >= 0x391 && u <= 0x3AB && u != 0x3A2)
        return (wchar_t)(u + 32);
    if (u >= 0x410 && u <= 0x42F)
        return (wchar_t)(u + 32);
    if (u >= 0x400 && u <= 0x40F)
        return (wchar_t)(u + 80);
    return c;
}

bool EqualsNoCase(const std::wstring &a, const std::wstring &b)
{
    // Folding never changes the length, so different sizes cannot match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

bool EqualsNoCaseUtf8(const std::string &a, const std::string &b)
{
    return EqualsNoCase(Utf8ToWide(a), Utf8ToWide(b));
}

size_t Utf8CutLength(const char *text, size_t length, size_t maxBytes)
{
    if (length <= maxBytes)
        return length;
    // length is above maxBytes here, so text[n] is inside the text. Cutting C3 A9 to one byte
    // finds A9 at index 1 and backs off to 0.
    size_t n = maxBytes;
    // Back off over continuation bytes to the lead byte of the cut character.
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80)
        --n;
    return n;
}
