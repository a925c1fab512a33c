// Keeps the desktop's screen saver off while the live page shows video:
// org.freedesktop.ScreenSaver's Inhibit on the session bus, UnInhibit with
// its cookie when the video stops, the page goes or the program ends. With
// no session bus or no such service nothing happens, said once.
//
// UI thread only.
#ifndef CLIENTUI_SCREENSAVERINHIBIT_H
#define CLIENTUI_SCREENSAVERINHIBIT_H

#include <QString>

namespace clientui {

class CScreenSaverInhibit {
public:
    CScreenSaverInhibit() = default;
    ~CScreenSaverInhibit();
    CScreenSaverInhibit(const CScreenSaverInhibit &) = delete;
    CScreenSaverInhibit &operator=(const CScreenSaverInhibit &) = delete;

    // Inhibits on the first true, lets go on the first false after it.
    void SetVideoShown(bool shown);
    bool Inhibited() const { return m_nCookie != 0; }

private:
    unsigned m_nCookie = 0;
    bool m_bSaid = false;
};

} // namespace clientui

#endif
