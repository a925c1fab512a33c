// Wide text to the multibyte form that files, rows and log lines take. Text is
// UTF-8 here, so every code page converts to UTF-8. Both libraries carry the
// conversion under the name Widechar_2_Multibyte; the relay exports it.
#pragma once

namespace mediacore {

// With escape a backslash goes before every backslash and single quote (SQL
// literals). The bytes written with the terminating zero, or 0 (out unusable)
// when text or out is NULL, text is empty or the result does not fit into
// outSize - 1 bytes: text that does not fit is refused whole, never cut.
int WideToMultibyte(const wchar_t *text, char *out, int outSize, int escape);

} // namespace mediacore
