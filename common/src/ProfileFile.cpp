/*
 * Reads and writes settings files made of [section] headers and key=value lines. Load decodes a
 * file into a Document of parsed lines, the Find functions locate entries in it, and Save writes
 * it back in the same encoding. Lines keep their original text, so comments and unrecognised
 * content survive an update. Writers share one lock and replace the file by rename, so readers,
 * which take no lock, see either the old file or the new one.
 */
#include "ProfileFile.h"

#include "WideText.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

// Larger files are not profile files; reading one would only cost memory.
const off_t kMaxProfileSize = 64 << 20;

struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string text;   // the line as it stands in the file, without its line end
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed and unquoted
};

// encoding and crlf are remembered only so that Save can write the file back in kind. exists tells
// an empty file from one that could not be read.
struct Document {
    Encoding encoding = Encoding::Utf8;
    bool crlf = false;
    bool exists = false;
    std::vector<Line> lines;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0x1A;
}

std::string Trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        b++;
    while (e > b && IsBlank(s[e - 1]))
        e--;
    return s.substr(b, e - b);
}

bool IsAscii(const std::string &s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

bool SameName(const std::string &a, const std::string &b)
{
    // Plain ASCII names are folded here without a conversion; a name with other characters goes
    // through the UTF-8 comparison.
    if (IsAscii(a) && IsAscii(b)) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); i++) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z')
                x = (char)(x + 32);
            if (y >= 'A' && y <= 'Z')
                y = (char)(y + 32);
            if (x != y)
                return false;
        }
        return true;
    }
    return EqualsNoCaseUtf8(a, b);
}

void AppendUtf8(std::string &out, uint32_t cp)
{
    std::wstring w(1, (wchar_t)cp);
    out += WideToUtf8(w);
}

std::string DecodeUtf16(const std::string &raw, size_t start, bool bigEndian)
{
    std::string out;
    out.reserve(raw.size());
    size_t i = start;
    auto unit = [&](size_t at) -> uint32_t {
        unsigned char a = (unsigned char)raw[at], b = (unsigned char)raw[at + 1];
        return bigEndian ? (uint32_t)(a << 8 | b) : (uint32_t)(b << 8 | a);
    };
    while (i + 1 < raw.size()) {
        uint32_t u = unit(i);
        i += 2;
        // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. A half without its partner is passed on alone, and an odd last byte is
        // dropped.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < raw.size()) {
            uint32_t lo = unit(i);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                i += 2;
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                continue;
            }
        }
        AppendUtf8(out, u);
    }
    return out;
}

std::string EncodeUtf16(const std::string &text, bool bigEndian)
{
    std::string out;
    auto put = [&](uint32_t u) {
        char hi = (char)(u >> 8), lo = (char)(u & 0xFF);
        if (bigEndian) {
            out += hi;
            out += lo;
        } else {
            out += lo;
            out += hi;
        }
    };
    // Load recognises UTF-16 by this mark, so it must come first in the output.
    put(0xFEFF);
    for (wchar_t c : Utf8ToWide(text)) {
        uint32_t cp = (uint32_t)c;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

Line ParseLine(const std::string &text)
{
    Line line;
    line.text = text;
    std::string t = Trim(text);
    if (t.empty() || t[0] == ';')
        return line;
    // A '[' with no closing bracket is not a header; the line falls through and is treated as a
    // key.
    if (t[0] == '[') {
        size_t close = t.find(']');
        if (close != std::string::npos) {
            line.kind = Line::Section;
            line.name = Trim(t.substr(1, close - 1));
            return line;
        }
    }
    line.kind = Line::Key;
    // Only the first '=' splits the line, so a=b=c is key a with value b=c. A line with no '=' is
    // a key with an empty value.
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
        line.name = t;
        return line;
    }
    line.name = Trim(t.substr(0, eq));
    std::string v = Trim(t.substr(eq + 1));
    // One matching pair of quotes is removed, which lets a value keep its outer blanks: " x " in
    // quotes stays space, x, space.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
    line.value = v;
    return line;
}

bool ReadWhole(const std::string &path, std::string *raw, struct stat *st)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fstat(fd, st) == 0 && S_ISREG(st->st_mode) && st->st_size <= kMaxProfileSize;
    if (ok) {
        raw->clear();
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            raw->append(buf, (size_t)n);
            // Checked again while reading, because the file can grow after fstat.
            if ((off_t)raw->size() > kMaxProfileSize) {
                ok = false;
                break;
            }
        }
    }
    close(fd);
    return ok;
}

// A failed read gives a Document with exists false and leaves *mode at the caller's default.
Document Load(const std::string &path, mode_t *mode = nullptr)
{
    Document doc;
    std::string raw;
    struct stat st;
    if (!ReadWhole(path, &raw, &st))
        return doc;
    doc.exists = true;
    if (mode)
        *mode = st.st_mode & 07777;
    std::string text;
    if (raw.size() >= 2 && (unsigned char)raw[0] == 0xFF && (unsigned char)raw[1] == 0xFE) {
        doc.encoding = Encoding::Utf16Le;
        text = DecodeUtf16(raw, 2, false);
    } else if (raw.size() >= 2 && (unsigned char)raw[0] == 0xFE && (unsigned char)raw[1] == 0xFF) {
        doc.encoding = Encoding::Utf16Be;
        text = DecodeUtf16(raw, 2, true);
    } else if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        doc.encoding = Encoding::Utf8Bom;
        text = raw.substr(3);
    } else {
        text = raw;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        size_t stop = end;
        if (stop > pos && text[stop - 1] == '\r') {
            stop--;
            // One CRLF is enough to set the flag for the whole document, so a file with mixed line
            // ends is saved with CRLF throughout.
            doc.crlf = true;
        }
        doc.lines.push_back(ParseLine(text.substr(pos, stop - pos)));
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return doc;
}

// Index of the first line of the named section's header, or -1.
long FindSection(const Document &doc, const std::string &section)
{
    for (size_t i = 0; i < doc.lines.size(); i++)
        if (doc.lines[i].kind == Line::Section && SameName(doc.lines[i].name, section))
            return (long)i;
    return -1;
}

// End (one past the last line) of the section whose header is at index head.
size_t SectionEnd(const Document &doc, long head)
{
    size_t i = (size_t)head + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != Line::Section)
        i++;
    return i;
}

// head must be the index of a header, as FindSection returns it when not -1. The first match in
// that section wins; a later section of the same name is not searched.
long FindKey(const Document &doc, long head, const std::string &key)
{
    size_t end = SectionEnd(doc, head);
    for (size_t i = (size_t)head + 1; i < end; i++)
        if (doc.lines[i].kind == Line::Key && SameName(doc.lines[i].name, key))
            return (long)i;
    return -1;
}

bool HasLineBreak(const std::string &s)
{
    return s.find('\n') != std::string::npos || s.find('\r') != std::string::npos;
}

// A name must read back as it was written: a]b would come back from ParseLine as a, and outer
// blanks would be trimmed away.
bool ValidSection(const std::string &section)
{
    return !Trim(section).empty() && Trim(section) == section && section.find(']') == std::string::npos &&
           !HasLineBreak(section);
}

// Refuses keys that ParseLine would take for a header or a comment, or would split at an earlier
// '='.
bool ValidKey(const std::string &key)
{
    return !key.empty() && Trim(key) == key && key.find('=') == std::string::npos && key[0] != '[' &&
           key[0] != ';' && !HasLineBreak(key);
}

bool WriteAll(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

bool Save(const std::string &path, const Document &doc, mode_t mode)
{
    const char *eol = doc.crlf ? "\r\n" : "\n";
    std::string text;
    for (const Line &l : doc.lines) {
        text += l.text;
        text += eol;
    }
    std::string raw;
    switch (doc.encoding) {
    case Encoding::Utf8:
        raw = text;
        break;
    case Encoding::Utf8Bom:
        raw = "\xEF\xBB\xBF" + text;
        break;
    case Encoding::Utf16Le:
        raw = EncodeUtf16(text, false);
        break;
    case Encoding::Utf16Be:
        raw = EncodeUtf16(text, true);
        break;
    }
    // The temporary file sits beside the target, because rename replaces a file in one step only
    // within one file system.
    std::string tmpl = path + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp creates the file for its owner alone, so the mode is set explicitly. The fsync
    // comes before the rename so that the new name does not refer to data not yet flushed.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, raw) && fsync(fd) == 0;
    // close stands first in the condition so that it runs even after a failure; the other order
    // would leak the descriptor.
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = rename(name.data(), path.c_str()) == 0;
    if (!ok)
        unlink(name.data());
    return ok;
}

// Read-modify-write of a file is one step for all threads of the process.
std::mutex &WriteLock()
{
    static std::mutex m;
    return m;
}

// A null key means only make sure the section exists; with a key, value must not be null. The lock
// covers the load as well as the save, otherwise two threads could load the same state and one
// change would be lost.
bool Update(const std::string &path, const std::string &section, const std::string *key,
            const std::string *value)
{
    std::lock_guard<std::mutex> hold(WriteLock());
    mode_t mode = 0644;
    Document doc = Load(path, &mode);
    if (!doc.exists) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            return false;   // there but unreadable (or not a regular file): never overwrite it
    }
    long head = FindSection(doc, section);
    if (head < 0) {
        // Puts an empty line before a new section unless the file is empty or already ends in a
        // blank line.
        if (!doc.lines.empty() && !Trim(doc.lines.back().text).empty())
            doc.lines.push_back(ParseLine(""));
        doc.lines.push_back(ParseLine("[" + section + "]"));
        head = (long)doc.lines.size() - 1;
    } else if (!key) {
        return true;
    }
    if (key) {
        Line line = ParseLine(*key + "=" + *value);
        long at = FindKey(doc, head, *key);
        if (at >= 0) {
            // Keeps the key's spelling from the file: writing port = 81 over Port=80 gives
            // Port=81. The whole line is rebuilt, so blanks around the '=' and quotes are not
            // kept.
            line = ParseLine(doc.lines[(size_t)at].name + "=" + *value);
            doc.lines[(size_t)at] = line;
        } else {
            // After the section's last non-blank line, so blank lines between
            // sections stay where they are.
            size_t end = SectionEnd(doc, head);
            while (end > (size_t)head + 1 && Trim(doc.lines[end - 1].text).empty())
                end--;
            doc.lines.insert(doc.lines.begin() + (long)end, line);
        }
    }
    return Save(path, doc, mode);
}

} // namespace

// Loads the file on every call, so changes made by other processes are seen at once. An unreadable
// file counts as a missing key, and *value is left untouched on failure.
bool ProfileRead(const std::string &path, const std::string &section, const std::string &key,
                 std::string *value)
{
    Document doc = Load(path);
    long head = FindSection(doc, section);
    if (head < 0)
        return false;
    long at = FindKey(doc, head, key);
    if (at < 0)
        return false;
    if (value)
        *value = doc.lines[(size_t)at].value;
    return true;
}

std::string ProfileGetString(const std::string &path, const std::string &section, const std::string &key,
                             const std::string &def)
{
    std::string v;
    // def replaces only a missing key; a key that is present but empty gives an empty string.
    return ProfileRead(path, section, key, &v) ? v : def;
}

// Reads leading digits and stops at the first other character: 12abc gives 12 and -5 gives -5.
// Text without leading digits gives 0, not def, which is kept for a missing or empty value.
int ProfileGetInt(const std::string &path, const std::string &section, const std::string &key, int def)
{
    std::string v;
    if (!ProfileRead(path, section, key, &v) || v.empty())
        return def;
    size_t i = 0;
    bool neg = false;
    if (v[0] == '-' || v[0] == '+') {
        neg = v[0] == '-';
        i = 1;
    }
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; i++) {
        n = n * 10 + (v[i] - '0');
        // The cap keeps n from overflowing on long digit strings. The result is then taken as 32
        // bits, so 4294967295 and anything larger come back as -1.
        if (n > 0xFFFFFFFFLL)
            n = 0xFFFFFFFFLL;
    }
    if (neg)
        n = -n;
    return (int)(uint32_t)(int64_t)n;
}

bool ProfileWriteString(const std::string &path, const std::string &section, const std::string &key,
                        const std::string &value)
{
    // A line break in the value would turn its remainder into separate lines of the file, so it is
    // refused before anything is loaded.
    if (path.empty() || !ValidSection(section) || !ValidKey(key) || HasLineBreak(value))
        return false;
    return Update(path, section, &key, &value);
}

bool ProfileEnsureSection(const std::string &path, const std::string &section)
{
    if (path.empty() || !ValidSection(section))
        return false;
    return Update(path, section, nullptr, nullptr);
}
