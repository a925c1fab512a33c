/*
 * Keeps text from being pasted or dropped into an edit by swallowing the paste keys, middle clicks
 * and drag events, and by turning off its context menu.
 */
#include "PasteBlocker.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace clientui {

void PasteBlocker::Install(QWidget *edit)
{
    // The filter is a direct child of the edit, which owns it and also shows that it is already
    // installed.
    if (!edit || edit->findChild<PasteBlocker *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    edit->setAcceptDrops(false);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->installEventFilter(new PasteBlocker(edit));
}

void PasteBlocker::InstallInAll(QWidget *window)
{
    for (QLineEdit *edit : window->findChildren<QLineEdit *>())
        Install(edit);
}

bool PasteBlocker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        QKeyEvent *key = static_cast<QKeyEvent *>(event);
        bool shiftInsert = key->key() == Qt::Key_Insert && (key->modifiers() & Qt::ShiftModifier);
        if (key->matches(QKeySequence::Paste) || shiftInsert) {
            // An accepted ShortcutOverride makes Qt send the key on as a KeyPress instead of
            // firing a shortcut; that KeyPress is then swallowed here too.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton)
            return true;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace clientui
