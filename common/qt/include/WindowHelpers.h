// Window pieces the server and client programs share: the application font,
// and the message boxes.
//
// Boxes are real on a display. Under the offscreen platform, or on a thread
// that is not the window thread, nobody can answer: the text goes to the log
// and the safe answer is taken (OK for a notice, No and Cancel for a
// question). A test installs an answerer that sees each box by its text id and
// answers it.
#ifndef WINDOW_HELPERS_H
#define WINDOW_HELPERS_H

#include <functional>
#include <string>

#include <QFont>
#include <QString>

class QWidget;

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

// Shows an information box on the UI thread; under the offscreen platform, or
// from another thread without a loop to post to, the text goes to the log and
// the program goes on as if OK was pressed.
void ShowInfoBox(const std::string &text, const std::string &caption);

// The buttons of a box and its answers (the values of IDOK, IDCANCEL, IDYES, IDNO).
enum BoxButtons { BOX_OK = 0, BOX_OK_CANCEL = 1, BOX_YES_NO = 4 };
enum BoxAnswer { BOX_ANSWER_OK = 1, BOX_ANSWER_CANCEL = 2, BOX_ANSWER_YES = 6, BOX_ANSWER_NO = 7 };

// Sees every box: its text id ("900143"; "" for a box without one) and its
// text; returns the answer, or 0 to let the box behave as it would without it.
typedef std::function<int(const std::string &textId, const QString &text)> BoxAnswerer;
void SetBoxAnswerer(BoxAnswerer answerer);
// Where box texts go when nobody can answer (the program's log); NULL: the
// debug log.
void SetBoxLogger(void (*logger)(const char *line));

// The prompt text of id from the current language, else the default.
QString PromptString(const wchar_t *id, const wchar_t *def);

// A box of text (already looked up) with caption; textId names it for an answerer.
int ShowTextBox(QWidget *parent, const char *textId, const QString &text, const QString &caption, int buttons);
// A box whose text and caption are prompt texts; a NULL captionId gives the
// program's name as caption.
int ShowPromptBox(QWidget *parent, const wchar_t *textId, const wchar_t *textDef, const wchar_t *captionId,
                  const wchar_t *captionDef, int buttons = BOX_OK);

#endif
