/*
 * Restricts what a line edit accepts, first by swallowing refused keys and then by correcting the
 * whole text after each change, which also covers pasted text and setText.
 */
#include "CVEdit.h"

#include <QKeyEvent>

namespace clientui {

CVEdit::CVEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &CVEdit::CheckText);
}

void CVEdit::SetInputLimit(int maxLength, int flags)
{
    if (maxLength <= 0)
        return;
    m_nFlags = flags;
    setMaxLength(maxLength);
}

void CVEdit::keyPressEvent(QKeyEvent *event)
{
    QString text = event->text();
    bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Ctrl shortcuts and unprintable keys such as Backspace skip the filter, or editing would stop
    // working.
    if (!ctrl && !text.isEmpty() && text[0].isPrint())
        for (QChar c : text)
            if (!clientcore::VEditAcceptsChar(m_nFlags, c.unicode())) {
                event->accept();
                return;
            }
    QLineEdit::keyPressEvent(event);
}

void CVEdit::CheckText()
{
    if (m_bChecking)
        return;
    QString checked = clientcore::VEditCheckText(m_nFlags, m_nMaxValue, text());
    if (checked == text())
        return;
    // setText emits textChanged and re-enters this slot; the flag ends that inner call at once.
    m_bChecking = true;
    setText(checked);
    m_bChecking = false;
}

} // namespace clientui
