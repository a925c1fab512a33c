// Small window functions the server and client programs share: the system
// version and elevation tests, the window-message filter, and the
// application font. Elevation and message filters have no meaning here: the
// calls succeed and say so in the debug output.
#ifndef WINDOW_HELPERS_H
#define WINDOW_HELPERS_H

#include <QFont>
#include <QString>

class QWidget;

// 1: every supported system counts as "Windows 7 or later".
int IsWin7OrLater();
// 1 when the process runs as root.
int IsRunAsAdmin();
// Never relaunches: returns at once after a debug line.
void RestartAsAdministrator();
// Nothing to filter; returns 1.
int AllowWindowMessage(unsigned message, int allow);

// A font of a chosen face name made from the status-bar font.
class TApplicationFont {
public:
    explicit TApplicationFont(const QString &faceName);
    void SetFaceName(const QString &faceName);
    const QString &FaceName() const { return m_FaceName; }
    int Height() const { return m_nHeight; }          // negative: character height in pixels
    int PointSize() const { return m_nPointSize; }
    const QFont &Font() const { return m_Font; }

private:
    QString m_FaceName;
    int m_nHeight;
    int m_nPointSize;
    QFont m_Font;
};

// Gives child the font (and so every widget below it); returns 1 to go on.
int SetChildFontProc(QWidget *child, const QFont *font);

#endif
