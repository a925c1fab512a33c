/*
 * Holds state shared across the client: the published context, a text log attached while its slot
 * lives, the login account and small locked texts. Get returns the published context, or null
 * before one is built and after it is destroyed. Texts and account are copied in and out under
 * their mutexes.
 */
#include "CClientContext.h"

#include "ClientDebugPrint.h"

namespace clientcore {

namespace {

std::atomic<CClientContext *> g_pContext{nullptr};

} // namespace

void SharedText::Set(const QString &text)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Text = text.left(m_nMaxUnits);
    // Never half a surrogate pair at the end.
    if (!m_Text.isEmpty() && m_Text.back().isHighSurrogate())
        m_Text.chop(1);
}

QString SharedText::Get()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Text;
}

QString SharedText::Take()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    QString text = m_Text;
    m_Text.clear();
    return text;
}

CClientContext::LogSlot::LogSlot(const std::string &folder, int limit) : log(folder, limit)
{
    SetClientTextLog(&log);
}

CClientContext::LogSlot::~LogSlot()
{
    // This body runs before the log member is destroyed, so the pointer is withdrawn while the log
    // still exists.
    SetClientTextLog(nullptr);
}

CClientContext::CClientContext(const std::string &logFolder, int logEntryLimit)
    : m_Log(logFolder, logEntryLimit), m_QmLog(m_DBConfig)
{
    CClientContext *none = nullptr;
    // Succeeds only from null, so a second context leaves the first one published. The destructor
    // likewise withdraws only its own pointer.
    g_pContext.compare_exchange_strong(none, this);
}

CClientContext::~CClientContext()
{
    CClientContext *self = this;
    g_pContext.compare_exchange_strong(self, nullptr);
    m_DBConfig.Close();
}

CClientContext *CClientContext::Get()
{
    return g_pContext.load();
}

} // namespace clientcore

namespace clientcore {

void CClientContext::SetLoginAccount(const std::string &name, const std::string &password)
{
    std::lock_guard<std::mutex> hold(m_AccountLock);
    m_LoginName = name;
    m_LoginPassword = password;
}

bool CClientContext::LoginAccount(std::string *name, std::string *password)
{
    std::lock_guard<std::mutex> hold(m_AccountLock);
    *name = m_LoginName;
    *password = m_LoginPassword;
    return !m_LoginName.empty();
}

} // namespace clientcore
