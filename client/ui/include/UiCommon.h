// What every window of the client does alike: its numeric id as the
// "ctrlId" property (the key of its texts in the language files), finding a
// child by id, translating itself when it opens, and the application font
// that every child gets under the Korean language.
#ifndef CLIENTUI_UICOMMON_H
#define CLIENTUI_UICOMMON_H

#include <initializer_list>

#include <QFont>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QWidget>

#include "CLanguage.h"

namespace clientui {

#define KOREAN_LANGUAGE_ID 1042

inline void SetCtrlId(QObject *object, unsigned id)
{
    object->setProperty(CLANGUAGE_ID_PROPERTY, id);
}

inline unsigned CtrlIdOf(const QObject *object)
{
    return object->property(CLANGUAGE_ID_PROPERTY).toUInt();
}

// The first child (at any depth) of class T that carries the id.
template <class T>
T *FindCtrl(const QObject *parent, unsigned id)
{
    for (T *child : parent->findChildren<T *>())
        if (child->property(CLANGUAGE_ID_PROPERTY).isValid() && CtrlIdOf(child) == id)
            return child;
    return nullptr;
}

// A new child taking a text (label, check box, button) with its id.
template <class T>
T *MakeCtrl(QWidget *parent, unsigned id, const QString &text)
{
    T *ctrl = new T(text, parent);
    SetCtrlId(ctrl, id);
    return ctrl;
}

// A password edit of a client user (login, lock, change): one length limit
// for all of them.
QLineEdit *MakeCmsPasswordEdit(QWidget *parent, unsigned id);

// The buttons of a dialog's foot, to the right.
inline QHBoxLayout *ButtonRow(std::initializer_list<QWidget *> buttons)
{
    QHBoxLayout *row = new QHBoxLayout;
    row->addStretch();
    for (QWidget *b : buttons)
        row->addWidget(b);
    return row;
}

// The wait cursor over the application while it lives (a statement or a
// sheet that may take its time).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The font of the program's windows under the Korean language (g_AppFont).
const QFont &AppFont();
// Translates the window and its children from the section; with language
// 1042 every child gets the application font.
void TranslateWindow(QWidget *window, const wchar_t *section);
// The prompt text of id in the current language, else the default.
QString Prompt(const wchar_t *id, const wchar_t *def);

} // namespace clientui

#endif
