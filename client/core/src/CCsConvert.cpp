/*
 * Converts between QString, UTF-8 and UTF-16, partly into buffers of the caller. The buffer
 * methods first store an empty string, cut long text at a character boundary and return the length
 * with its terminator, or 0 for empty or refused input. GetInstance creates one shared object on
 * demand.
 */
#include "CCsConvert.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "WideText.h"

namespace clientcore {

namespace {

std::atomic<CCsConvert *> g_pInstance{nullptr};
std::mutex g_InstanceLock;

bool KnownCodePage(int codePage)
{
    return codePage == CS_CODEPAGE_ANSI || codePage == CS_CODEPAGE_UTF8;
}

} // namespace

CCsConvert *CCsConvert::GetInstance()
{
    CCsConvert *p = g_pInstance.load();
    if (p)
        return p;
    std::lock_guard<std::mutex> hold(g_InstanceLock);
    // Checked again under the lock, because another thread may have created the object since the
    // first load.
    if (!g_pInstance.load())
        g_pInstance.store(new CCsConvert());
    return g_pInstance.load();
}

CCsConvert::~CCsConvert()
{
    CCsConvert *self = this;
    // Lets a later GetInstance build a new object; destroying an instance that is not the shared
    // one changes nothing.
    g_pInstance.compare_exchange_strong(self, nullptr);
}

QString CCsConvert::ToQString(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

int CCsConvert::FromQString(const QString &text, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (text.isEmpty())
        return 0;
    QByteArray bytes = text.toUtf8();
    size_t n = Utf8CutLength(bytes.constData(), (size_t)bytes.size(), (size_t)size - 1);
    memcpy(buffer, bytes.constData(), n);
    buffer[n] = 0;
    return (int)n + 1;
}

int CCsConvert::MultiByteToUnicode(int codePage, const char *text, char16_t *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (!KnownCodePage(codePage) || !text || !*text)
        return 0;
    // Both known code pages are read as UTF-8; the number only decides whether the call is
    // accepted.
    QString s = QString::fromUtf8(text);
    int n = (int)s.size();
    if (n > size - 1) {
        n = size - 1;
        // A high surrogate left at the end would be half a character.
        if (n > 0 && s.at(n - 1).isHighSurrogate())
            --n;
    }
    memcpy(buffer, s.utf16(), (size_t)n * sizeof(char16_t));
    buffer[n] = 0;
    return n + 1;
}

int CCsConvert::UnicodeToMultiByte(int codePage, const char16_t *text, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (!KnownCodePage(codePage) || !text || !*text)
        return 0;
    return FromQString(QString::fromUtf16(text), buffer, size);
}

} // namespace clientcore
