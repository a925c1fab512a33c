/*
 * Holds decision rules for list, edit, calendar, drag, button and slider controls as functions of
 * their arguments, without widgets or shared state. Report sorting passes through
 * CompareReportCells, which parses both cells for the column's kind and leaves the order of
 * unreadable ones to CompareReadable. The edit rules come as a pair, one for a typed character and
 * one for the whole text.
 */
#include "ControlRules.h"

#include <stdio.h>

namespace clientcore {

namespace {

// The number a cell reads as: a leading decimal number, as wcstod takes it.
bool ReadNumber(const QString &text, double *value)
{
    QByteArray utf8 = text.toUtf8();
    const char *start = utf8.constData();
    char *end = nullptr;
    *value = strtod(start, &end);
    return end != start;
}

bool ReadAddress(const QString &text, int parts[4])
{
    // Four numbers are enough: text after the fourth is ignored and the parts are not limited to
    // 0..255, so this serves for ordering, not for validating.
    QByteArray utf8 = text.toUtf8();
    return sscanf(utf8.constData(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) == 4;
}

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int CompareText(const QString &a, const QString &b)
{
    return Sign(QString::localeAwareCompare(a, b));
}

// Readable cells first, in the direction asked; the others after them, in
// text order.
int CompareReadable(bool aOk, bool bOk, int byValue, const QString &a, const QString &b, bool ascending)
{
    if (aOk && bOk)
        return ascending ? byValue : -byValue;
    // Independent of ascending: with "5" and "N/A", the 5 comes first in both directions.
    if (aOk != bOk)
        return aOk ? -1 : 1;
    return CompareText(a, b);
}

} // namespace

int CompareReportCells(const QString *first, const QString *second, ReportSortKind kind, bool ascending)
{
    QString a = first ? first->trimmed().toUpper() : QString();
    QString b = second ? second->trimmed().toUpper() : QString();
    switch (kind) {
    case ReportSortKind::Number: {
        double x = 0, y = 0;
        bool aOk = ReadNumber(a, &x), bOk = ReadNumber(b, &y);
        return CompareReadable(aOk, bOk, x < y ? -1 : (x > y ? 1 : 0), a, b, ascending);
    }
    case ReportSortKind::Address: {
        int x[4] = {0}, y[4] = {0};
        bool aOk = ReadAddress(a, x), bOk = ReadAddress(b, y);
        int byValue = 0;
        for (int i = 0; i < 4 && byValue == 0; i++)
            byValue = x[i] < y[i] ? -1 : (x[i] > y[i] ? 1 : 0);
        return CompareReadable(aOk, bOk, byValue, a, b, ascending);
    }
    case ReportSortKind::Text:
    default:
        return ascending ? CompareText(a, b) : CompareText(b, a);
    }
}

// A text exactly as wide as width is already shortened. With 10 units per character and width 50,
// "ABCDEF" loses characters until 10 + 30 is below 50 and becomes "A...".
QString MakeShortString(const QString &text, int width, const std::function<int(const QString &)> &textWidth)
{
    if (text.isEmpty() || textWidth(text) < width)
        return text;
    const QString dots = "...";
    int dotsWidth = textWidth(dots);
    QString cut = text;
    while (cut.size() > 1 && textWidth(cut) + dotsWidth >= width) {
        cut.chop(1);
        // Chopping the low half of a surrogate pair leaves its high half alone, so that goes too
        // while another unit remains.
        if (cut.size() > 1 && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    return cut + dots;
}

bool VEditAcceptsChar(int flags, char16_t ch)
{
    if (ch == 8 || ch == 3 || ch == 22 || ch == 24 || ch == 26)
        return true;
    if (flags == 0)
        return true;
    bool digit = ch >= '0' && ch <= '9';
    // The first matching flag decides here, digits before dial characters before printable ones,
    // whereas VEditCheckText applies the set filters one after another.
    if ((flags & VEDIT_DIGITS) || (flags & VEDIT_DIGITS_MAX))
        return digit;
    if (flags & VEDIT_DIAL_CHARS)
        return digit || ch == '-' || ch == '*' || ch == '+' || ch == '#';
    if (flags & VEDIT_PRINTABLE)
        return ch >= 32 && ch <= 126;
    return true;
}

QString VEditCheckText(int flags, int maxValue, const QString &text)
{
    auto all = [&text](auto pred) {
        for (QChar c : text)
            if (!pred(c.unicode()))
                return false;
        return true;
    };
    auto digit = [](char16_t c) { return c >= '0' && c <= '9'; };
    if ((flags & VEDIT_DIGITS) && !all(digit))
        return QString();
    if ((flags & VEDIT_DIAL_CHARS) &&
        !all([&](char16_t c) { return digit(c) || c == '-' || c == '*' || c == '+' || c == '#'; }))
        return QString();
    if ((flags & VEDIT_PRINTABLE) && !all([](char16_t c) { return c >= 32 && c <= 126; }))
        return QString();
    if (flags & VEDIT_DIGITS_MAX) {
        // With maxValue 255, "300" becomes "255", "12a" becomes "00", and an empty text stays
        // empty.
        if (!all(digit))
            return "00";
        if (!text.isEmpty() && text.toLongLong() > maxValue)
            return QString::number(maxValue);
    }
    return text;
}

bool NameAccepts(const QString &text)
{
    return !text.contains(QChar('\''));
}

QString PageTitle(const QString &oldCaption, const QString &title)
{
    QString caption = oldCaption.left(511);
    int bracket = caption.indexOf('(');
    // Keeps the old bracketed part: "Live(3)" with the title "Playback" becomes "Playback(3)".
    QString result = bracket >= 0 ? title + caption.mid(bracket) : title;
    return result.left(511);
}

std::vector<uint32_t> DayStateMasks(const char *text, int length, int monthCount, bool firstMonthStartsOnDay1)
{
    std::vector<uint32_t> masks(monthCount > 0 ? (size_t)monthCount : 0, 0);
    if (!text || length < 1 || masks.empty())
        return masks;
    // Without a first month that starts on day 1, the text belongs to the second mask and the
    // first stays 0.
    size_t month = firstMonthStartsOnDay1 ? 0 : 1;
    if (month >= masks.size())
        return masks;
    // Bit i stands for day i + 1, so "101" sets bits 0 and 2, the mask 5; the limit of 32 keeps
    // the shift within the mask.
    for (int i = 0; i < length && i < 32 && text[i]; i++)
        if (text[i] == '1')
            masks[month] |= 1u << i;
    return masks;
}

bool DragMayStart(int64_t pressMs, int64_t nowMs, bool childrenOnly, bool hasParent)
{
    if (nowMs - pressMs < DRAG_MIN_PRESS_MS)
        return false;
    return !childrenOnly || hasParent;
}

// Returns -1 when the text already fits exactly. With client width 100, margin 5 and icon 16, 74
// is available: a text of 90 needs 116 and is held to a maxWidth of 110, while one of 40 gives 66.
int ButtonAutoWidth(int clientWidth, int textWidth, int iconWidth, int margin, int maxWidth)
{
    int available = clientWidth - 2 * margin - iconWidth;
    int needed = 2 * margin + textWidth + iconWidth;
    if (textWidth == available)
        return -1;
    if (textWidth > available && needed > maxWidth)
        return maxWidth;
    return needed;
}

int SliderJump(int minimum, int maximum, int channelLeft, int channelWidth, int x, int current)
{
    if (channelWidth == 0)
        return current;
    // Multiplies before dividing to keep the fraction: for 0..100 over a channel at 10 of width
    // 200, x = 60 gives 50 * 100 / 200 = 25.
    return minimum + (x - channelLeft) * (maximum - minimum) / channelWidth;
}

} // namespace clientcore
