/*
 * Gives fixed answers where this system has no counterpart to a window function, and works out the
 * pixel and point size of a font made from the status-bar font.
 */
#include "WindowHelpers.h"

#include <unistd.h>

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "cv_common.h"

int IsWin7OrLater()
{
    return 1;
}

int IsRunAsAdmin()
{
    // Tests the effective user, so a set-uid root program counts as well.
    return geteuid() == 0 ? 1 : 0;
}

void RestartAsAdministrator()
{
    cv_debug_print("no elevation on this system: the program is not relaunched");
}

int AllowWindowMessage(unsigned message, int allow)
{
    cv_debug_print("no window-message filter on this system (message 0x%x, %s)", message, allow ? "allow" : "remove");
    return 1;
}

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
    // QFontInfo reports the font really matched; QFont's own pixelSize is -1 when the size was set
    // in points.
    m_nHeight = -QFontInfo(font).pixelSize();
    double dpi = 96.0;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    // A height of -16 at 96 dpi gives 12 points; the cast drops any fraction.
    m_nPointSize = (int)(-(m_nHeight * 72.0 / dpi));
}

int SetChildFontProc(QWidget *child, const QFont *font)
{
    if (child && font)
        child->setFont(*font);
    return 1;
}
