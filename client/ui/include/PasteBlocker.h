// Keeps pasted text out of edit boxes (the password editors): the paste keys
// (Ctrl+V, Shift+Insert), the middle button's selection paste, dropping and
// the context menu. Installed on each edit as an event filter; it belongs to
// the edit it is installed on.
#ifndef CLIENTUI_PASTEBLOCKER_H
#define CLIENTUI_PASTEBLOCKER_H

#include <QObject>

class QWidget;

namespace clientui {

class PasteBlocker : public QObject {
    Q_OBJECT

public:
    // Blocks pasting into edit.
    static void Install(QWidget *edit);
    // Blocks it in every edit below window.
    static void InstallInAll(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PasteBlocker(QObject *parent) : QObject(parent) {}
};

} // namespace clientui

#endif
