/*
 * Makes the shared application font and runs the message boxes. ShowPromptBox looks up its texts
 * and hands them to ShowTextBox, which asks the installed answerer first, then logs and takes the
 * safe answer where no box can be shown, and otherwise runs a modal box. The two hooks may be set
 * and used from different threads, so they are copied under g_BoxLock and called after it is
 * released.
 */
#include "WindowHelpers.h"

#include <mutex>

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "CLanguage.h"
#include "DebugLog.h"

TApplicationFont::TApplicationFont(const QString &faceName) : m_nHeight(0), m_nPointSize(0)
{
    SetFaceName(faceName);
}

void TApplicationFont::SetFaceName(const QString &faceName)
{
    m_FaceName = faceName;
    QFont font = QApplication::font("QStatusBar");
    font.setFamily(faceName);
    m_Font = font;
    // QFontInfo describes the font actually matched, which may differ from the face asked for.
    // With 16 pixels at 96 dpi the height is -16 and the point size 16 * 72 / 96 = 12; the cast
    // drops any fraction.
    m_nHeight = -QFontInfo(font).pixelSize();
    double dpi = 96.0;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    m_nPointSize = (int)(-(m_nHeight * 72.0 / dpi));
}

int SetChildFontProc(QWidget *child, const QFont *font)
{
    if (child && font)
        child->setFont(*font);
    return 1;
}

namespace {

std::mutex g_BoxLock;   // guards the two hooks below
BoxAnswerer g_Answerer;
void (*g_Logger)(const char *line) = nullptr;

void LogBox(const QString &text)
{
    QByteArray line = ("message box: " + text.trimmed()).toUtf8();
    // Copied out so that the logger runs without the lock; a logger that called SetBoxLogger would
    // otherwise deadlock, as the mutex is not recursive.
    void (*logger)(const char *) = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_BoxLock);
        logger = g_Logger;
    }
    if (logger)
        logger(line.constData());
    else
        WriteDebugLog("%s", line.constData());
}

// Whether a real box can be shown and answered here.
bool CanShowBox()
{
    // The order matters: without a QApplication the first test ends the expression before qApp is
    // dereferenced.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() != "offscreen" && QThread::currentThread() == qApp->thread();
}

int SafeAnswer(int buttons)
{
    switch (buttons) {
    case BOX_YES_NO:
        return BOX_ANSWER_NO;
    case BOX_OK_CANCEL:
        return BOX_ANSWER_CANCEL;
    default:
        return BOX_ANSWER_OK;
    }
}

} // namespace

void SetBoxAnswerer(BoxAnswerer answerer)
{
    std::lock_guard<std::mutex> hold(g_BoxLock);
    g_Answerer = std::move(answerer);
}

void SetBoxLogger(void (*logger)(const char *line))
{
    std::lock_guard<std::mutex> hold(g_BoxLock);
    g_Logger = logger;
}

QString PromptString(const wchar_t *id, const wchar_t *def)
{
    wchar_t text[1024];
    CLanguage::GetPromptString(id, text, 1024, def);
    return QString::fromWCharArray(text);
}

int ShowTextBox(QWidget *parent, const char *textId, const QString &text, const QString &caption, int buttons)
{
    BoxAnswerer answerer;
    {
        std::lock_guard<std::mutex> hold(g_BoxLock);
        answerer = g_Answerer;
    }
    if (answerer) {
        int answer = answerer(textId ? textId : "", text);
        // Zero means the answerer declined, so the box goes on as if none were installed.
        if (answer != 0) {
            LogBox(text);
            return answer;
        }
    }
    if (!CanShowBox()) {
        LogBox(text);
        return SafeAnswer(buttons);
    }
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    if (buttons == BOX_YES_NO)
        shown = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == BOX_OK_CANCEL)
        shown = QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(buttons == BOX_OK ? QMessageBox::Information : QMessageBox::Question, caption, text, shown,
                    parent);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return BOX_ANSWER_YES;
    case QMessageBox::No:
        return BOX_ANSWER_NO;
    case QMessageBox::Cancel:
        return BOX_ANSWER_CANCEL;
    case QMessageBox::Ok:
        return BOX_ANSWER_OK;
    // Any other result counts as a refusal for a question and as OK for a notice.
    default:
        return SafeAnswer(buttons);
    }
}

int ShowPromptBox(QWidget *parent, const wchar_t *textId, const wchar_t *textDef, const wchar_t *captionId,
                  const wchar_t *captionDef, int buttons)
{
    QString text = PromptString(textId, textDef);
    QString caption = captionId ? PromptString(captionId, captionDef ? captionDef : L"")
                                : QCoreApplication::applicationName();
    // A null id becomes an empty one, so the answerer gets a valid string.
    std::string id = QString::fromWCharArray(textId ? textId : L"").toStdString();
    return ShowTextBox(parent, id.c_str(), text, caption, buttons);
}

// The text is logged first, whether or not a box follows. The queued lambda holds copies of both
// strings, since the caller's may be gone when it runs.
void ShowInfoBox(const std::string &text, const std::string &caption)
{
    QString t = QString::fromStdString(text).trimmed();
    QString c = QString::fromStdString(caption).trimmed();
    LogBox(t);
    if (!qApp || QGuiApplication::platformName() == "offscreen")
        return;
    if (QThread::currentThread() == qApp->thread()) {
        QMessageBox::information(nullptr, c, t);
        return;
    }
    // Never block a worker on the UI thread: the box shows when the loop gets to it.
    QMetaObject::invokeMethod(qApp, [t, c] { QMessageBox::information(nullptr, c, t); }, Qt::QueuedConnection);
}
