// The rules of the client's own controls that a test checks without widgets:
// how the report list compares and cuts cells, which characters the input
// edits take, the tab caption rule, the calendar's day states, the drag
// tree's rules, the button's automatic width and the slider's jump.
#ifndef CLIENTCORE_CONTROLRULES_H
#define CLIENTCORE_CONTROLRULES_H

#include <stdint.h>

#include <functional>
#include <vector>

#include <QString>

namespace clientcore {

// ---- report list ---------------------------------------------------------------------
enum class ReportSortKind { Text, Number, Address };

// Compares two cells of the sort column (NULL: a row without its texts, which
// compares as empty): trimmed, upper case, then by kind; -1, 0 or 1 in the
// direction asked. A cell that does not read as a number (or as a dotted
// address) sorts after every cell that does, in either direction; such cells
// keep text order among themselves.
int CompareReportCells(const QString *first, const QString *second, ReportSortKind kind, bool ascending);

// The cell's text cut to fit width pixels: unchanged when narrower than the
// width, else shortened one character at a time until it and "..." are
// narrower (at least one character stays), with "..." behind it.
QString MakeShortString(const QString &text, int width, const std::function<int(const QString &)> &textWidth);

// ---- input edits -----------------------------------------------------------------------
#define VEDIT_DIAL_CHARS 1       // digits and - * + #
#define VEDIT_PRINTABLE 16       // 32 to 126
#define VEDIT_DIGITS 32
#define VEDIT_DIGITS_MAX 64      // digits, at most the maximum value
// Whether a typed character reaches a CVEdit with these flags (Backspace and
// the copy, paste, cut and undo controls always do).
bool VEditAcceptsChar(int flags, char16_t ch);
// The whole text after a change: unchanged, or what it becomes.
QString VEditCheckText(int flags, int maxValue, const QString &text);
// A name may not hold an apostrophe.
bool NameAccepts(const QString &text);

// ---- tabs, calendar, tree, button, slider ---------------------------------------------
// The new caption of a tab: title, followed by the old caption's part from
// its first "(" when it has one; at most 511 characters.
QString PageTitle(const QString &oldCaption, const QString &title);

// The day-state masks of the months shown: text position i marked '1' sets
// bit i of the month marked (the first shown month when it starts on day 1,
// else the second); length below 1 clears all.
std::vector<uint32_t> DayStateMasks(const char *text, int length, int monthCount, bool firstMonthStartsOnDay1);

#define DRAG_MIN_PRESS_MS 60
#define DRAG_TARGET_MIN_X 20
// Whether the tree starts a drag: the button went down at least 60 ms ago,
// and with children-only set the item has a parent.
bool DragMayStart(int64_t pressMs, int64_t nowMs, bool childrenOnly, bool hasParent);

// The automatic width of a button: -1 to keep it, else the new width.
int ButtonAutoWidth(int clientWidth, int textWidth, int iconWidth, int margin, int maxWidth);

// The slider position a click at x sets: minimum + (x - left) * range / width.
int SliderJump(int minimum, int maximum, int channelLeft, int channelWidth, int x, int current);

} // namespace clientcore

#endif
