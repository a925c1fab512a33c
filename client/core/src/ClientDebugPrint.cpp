/*
 * Formats debug messages and sends them to standard error and to a text log. The narrow and the
 * wide print both end in Emit, which adds the prefix and line breaks and keeps the line within
 * kLineBytes - 1 bytes. The log pointer is atomic, so SetClientTextLog can run while other threads
 * print.
 */
#include "ClientDebugPrint.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

#include <atomic>
#include <string>

#include "CTextLog.h"
#include "WideText.h"
#include "cv_common.h"

namespace clientcore {

namespace {

std::atomic<CTextLog *> g_pTextLog{nullptr};

const size_t kLineBytes = 1024;
const size_t kWideChars = 2048;

void Emit(const char *text)
{
    std::string line = "\n[ORV Client]";
    line += text;
    line += "\n";
    // The prefix takes 13 bytes and the closing break 1, so a text over 1009 bytes is cut: a line
    // of 1037 bytes becomes at most 1022 plus the break.
    if (line.size() > kLineBytes - 1) {
        // Keep the closing line break; cut the text at a whole character.
        size_t keep = Utf8CutLength(line.c_str(), line.size() - 1, kLineBytes - 2);
        line.resize(keep);
        line += "\n";
    }
    if (cv_debug_enabled()) {
        ssize_t ignored = write(2, line.data(), line.size());
        (void)ignored;
    }
    // Null until a log is set; the output to standard error does not depend on it.
    if (CTextLog *log = g_pTextLog.load())
        log->WriteLine(line.c_str());
}

} // namespace

void SetClientTextLog(CTextLog *log)
{
    g_pTextLog.store(log);
}

void ClientDebugPrint(int level, const char *format, ...)
{
    if (level != 1 || !format)
        return;
    char text[kLineBytes];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Emit(text);
}

void ClientDebugPrintW(int level, const wchar_t *format, ...)
{
    if (level != 1 || !format)
        return;
    wchar_t text[kWideChars];
    va_list ap;
    va_start(ap, format);
    int n = vswprintf(text, kWideChars, format, ap);
    va_end(ap);
    if (n < 0)
        text[kWideChars - 1] = 0;   // cut: vswprintf leaves what fitted
    // The text as it is: no escaping, which belongs to statements only.
    std::string utf8 = WideToUtf8(text);
    utf8.resize(Utf8CutLength(utf8.c_str(), utf8.size(), kLineBytes - 1));
    Emit(utf8.c_str());
}

} // namespace clientcore
