// The client's debug lines: at level 1 the line "\n[ORV Client]<text>\n" goes
// to the debugger output (standard error while ORV_DEBUG is on) and to the
// text log; any other level writes nothing. The text is written as it is.
// Callers never put a password or a URL with its user information in it.
#ifndef CLIENTDEBUGPRINT_H
#define CLIENTDEBUGPRINT_H

namespace clientcore {

class CTextLog;

// printf format; at most 1,023 characters in all.
void ClientDebugPrint(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Wide format (UTF-16 on the original platform, wchar_t here); at most 2,047
// characters, written to the text log as UTF-8.
void ClientDebugPrintW(int level, const wchar_t *format, ...);

// The text log the lines go to, set by the client context once its log exists
// and cleared before the log goes; NULL: debugger output only.
void SetClientTextLog(CTextLog *log);

} // namespace clientcore

#endif
