// An edit box for names (groups, favourites, cameras, users): it refuses the
// apostrophe with "Not support!" however it comes (typed, pasted, dropped or
// the middle button's paste), and has no context menu.
#ifndef CLIENTUI_CEDITNAME_H
#define CLIENTUI_CEDITNAME_H

#include <QLineEdit>

namespace clientui {

class CEditName : public QLineEdit {
    Q_OBJECT

public:
    explicit CEditName(QWidget *parent = nullptr);
    // Keeps pasted text out as well (the password editors).
    void BlockPaste();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CheckChange(const QString &text);
    void Refuse();

    QString m_Accepted;   // the text before the last change
    bool m_bRestoring = false;
};

} // namespace clientui

#endif
