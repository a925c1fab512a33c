/*
 * Small helpers shared by the dialogs: a wait cursor tied to a scope, window translation, a
 * password edit and prompt lookup.
 */
#include "UiCommon.h"

#include <QApplication>
#include <QLineEdit>

#include "CmsUsers.h"
#include "WindowHelpers.h"

namespace clientui {

WaitCursor::WaitCursor()
{
    // Qt stacks override cursors, so nested WaitCursor objects work: each destructor takes off
    // one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

const QFont &AppFont()
{
    // Made on first use: a font needs the application object.
    static TApplicationFont font(QString::fromUtf8("Malgun Gothic"));
    return font.Font();
}

// Call it after the child widgets are made, as the font pass reaches only those that exist by
// then. That pass runs for Korean alone; other languages keep their fonts.
void TranslateWindow(QWidget *window, const wchar_t *section)
{
    if (!window)
        return;
    CLanguage::TranslateDialog(window, section);
    if (CLanguage::GetLangID() != KOREAN_LANGUAGE_ID)
        return;
    const QFont &font = AppFont();
    for (QWidget *child : window->findChildren<QWidget *>())
        SetChildFontProc(child, &font);
}

QLineEdit *MakeCmsPasswordEdit(QWidget *parent, unsigned id)
{
    QLineEdit *edit = new QLineEdit(parent);
    SetCtrlId(edit, id);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(CMS_PASSWORD_MAX_CHARS);
    return edit;
}

QString Prompt(const wchar_t *id, const wchar_t *def)
{
    return PromptString(id, def);
}

} // namespace clientui
