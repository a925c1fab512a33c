/*
 * Keeps a line edit to text that clientcore::NameAccepts allows, by remembering the last accepted
 * text and putting it back after a bad change. A typed apostrophe is stopped earlier, in
 * keyPressEvent.
 */
#include "CEditName.h"

#include <QKeyEvent>

#include "ControlRules.h"
#include "PasteBlocker.h"
#include "WindowHelpers.h"

namespace clientui {

CEditName::CEditName(QWidget *parent) : QLineEdit(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QLineEdit::textChanged, this, &CEditName::CheckChange);
}

void CEditName::BlockPaste()
{
    PasteBlocker::Install(this);
}

void CEditName::keyPressEvent(QKeyEvent *event)
{
    if (event->text() == "'") {
        event->accept();
        Refuse();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// Every change is checked, so no way of putting text in gets an apostrophe past.
void CEditName::CheckChange(const QString &text)
{
    if (m_bRestoring)
        return;
    if (clientcore::NameAccepts(text)) {
        m_Accepted = text;
        return;
    }
    // setText emits textChanged again; the flag keeps that nested call from being checked.
    m_bRestoring = true;
    int cursor = cursorPosition();
    setText(m_Accepted);
    // The restored text may be shorter than the old cursor position.
    setCursorPosition(qMin(cursor, (int)m_Accepted.size()));
    m_bRestoring = false;
    Refuse();
}

void CEditName::Refuse()
{
    ShowPromptBox(this, L"900059", L"Not support!", nullptr, nullptr, BOX_OK);
}

} // namespace clientui
