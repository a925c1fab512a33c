// The window, menu and combo-box side of CLanguage, over Qt Widgets.
#include "CLanguage.h"

#include "LanguageFiles.h"
#include "WideText.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QSignalBlocker>
#include <QVariant>
#include <QWidget>

namespace {

// Texts of controls and menu items are read up to this length.
const size_t kMaxItemText = 1023;

// The number a widget or action carries; false when it carries none.
bool CtrlId(const QObject *object, unsigned *id)
{
    QVariant v = object->property(CLANGUAGE_ID_PROPERTY);
    if (!v.isValid())
        return false;
    bool ok = false;
    unsigned n = v.toUInt(&ok);
    if (!ok)
        return false;
    *id = n;
    return true;
}

QString ToQString(const std::wstring &text)
{
    return QString::fromStdWString(text);
}

std::string Narrow(const wchar_t *text)
{
    return text ? WideToUtf8(text) : std::string();
}

void SetWidgetText(QWidget *w, const QString &text)
{
    if (w->isWindow()) {
        w->setWindowTitle(text);
        return;
    }
    if (QGroupBox *box = qobject_cast<QGroupBox *>(w)) {
        box->setTitle(text);
        return;
    }
    const QMetaObject *meta = w->metaObject();
    int index = meta->indexOfProperty("text");
    if (index >= 0 && meta->property(index).isWritable())
        w->setProperty("text", text);
    else
        w->setWindowTitle(text);
}

void TranslateActions(const QList<QAction *> &actions, const std::string &section, const char *parentKey)
{
    for (int pos = 0; pos < actions.size(); pos++) {
        QAction *a = actions[pos];
        QMenu *sub = a->menu();
        unsigned id = 0;
        if (a->isSeparator() || (!sub && (!CtrlId(a, &id) || id == 0)))
            continue;
        char key[1100];
        if (!sub)
            snprintf(key, sizeof key, "%u", id);
        else if (parentKey)
            snprintf(key, sizeof key, "%s|%u", parentKey, (unsigned)pos);
        else
            snprintf(key, sizeof key, "|%u", (unsigned)pos);
        std::wstring text;
        if (language::ReadCurrent(section, key, &text, kMaxItemText, false)) {
            a->setText(ToQString(text));
            if (sub)
                sub->setTitle(ToQString(text));
        }
        if (sub)
            TranslateActions(sub->actions(), section, key);
    }
}

unsigned FirstId()
{
    return CLanguage::GetFirstCommandId();
}

int ChosenOrSystemId()
{
    int chosen = language::ReadChosenId();
    return chosen != 0 ? chosen : CLanguage::GetSystemDefaultLangID();
}

struct LanguageWalk {
    unsigned counter;     // the next command id
    unsigned matched;     // the id of the chosen language
    bool anyMatched;
};

// The scan that the language menu and the combo box share: the language files
// in order, each taking the next command id, at most 50 from the first id. Each
// file with a name is handed to place with its id; a nameless one takes an id
// all the same. The last file whose "LangID" is chosen is remembered.
template <class Place>
LanguageWalk WalkLanguages(unsigned first, int chosen, Place place)
{
    LanguageWalk walk{language::Counter(), 0, false};
    for (const language::LanguageFile &f : language::Scan()) {
        if (walk.counter >= first + 50)
            break;
        if (!f.name.empty())
            place(f, walk.counter);
        if (f.langId == chosen) {
            walk.matched = walk.counter;
            walk.anyMatched = true;
        }
        walk.counter++;
    }
    return walk;
}

} // namespace

void CLanguage::TranslateControl(QWidget *window, const wchar_t *section)
{
    unsigned id = 0;
    if (!window || !CtrlId(window, &id))
        return;
    char key[16];
    snprintf(key, sizeof key, "%u", id);
    std::wstring text;
    if (language::ReadCurrent(Narrow(section), key, &text, kMaxItemText, false))
        SetWidgetText(window, ToQString(text));
}

void CLanguage::TranslateDialog(QWidget *window, const wchar_t *section)
{
    if (!window)
        return;
    TranslateControl(window, section);
    for (QWidget *child : window->findChildren<QWidget *>())
        TranslateControl(child, section);
}

void CLanguage::TranslateMenu(QMenu *menu, const wchar_t *section, const wchar_t *parentKey)
{
    if (!menu)
        return;
    std::string parent = Narrow(parentKey);
    TranslateActions(menu->actions(), Narrow(section), parentKey ? parent.c_str() : nullptr);
}

void CLanguage::TranslateMenu(QMenuBar *menu, const wchar_t *section, const wchar_t *parentKey)
{
    if (!menu)
        return;
    std::string parent = Narrow(parentKey);
    TranslateActions(menu->actions(), Narrow(section), parentKey ? parent.c_str() : nullptr);
}

void CLanguage::SetMenuItemText(QMenu *menu, int position, const wchar_t *text)
{
    if (!menu || position < 0 || position >= menu->actions().size())
        return;
    menu->actions()[position]->setText(QString::fromWCharArray(text ? text : L""));
}

void CLanguage::BuildLanguageMenu(QMenu *menu)
{
    if (!menu)
        return;
    const unsigned first = FirstId();
    const int chosen = ChosenOrSystemId();
    QActionGroup *group = new QActionGroup(menu);
    group->setExclusive(true);
    LanguageWalk walk = WalkLanguages(first, chosen, [&](const language::LanguageFile &f, unsigned id) {
        QAction *item = new QAction(ToQString(f.name), menu);
        item->setProperty(CLANGUAGE_ID_PROPERTY, id);
        item->setCheckable(true);
        group->addAction(item);
        QList<QAction *> actions = menu->actions();
        if (id == first && !actions.isEmpty()) {
            menu->insertAction(actions.first(), item);
            menu->removeAction(actions.first());
        } else {
            menu->addAction(item);
        }
    });
    language::SetCounter(walk.counter);
    language::WriteChosenId(chosen);
    for (QAction *a : menu->actions()) {
        unsigned id = 0;
        if (CtrlId(a, &id) && id >= first && id < walk.counter && a->isCheckable())
            a->setChecked(walk.anyMatched && id == walk.matched);
    }
}

int CLanguage::FillLanguageCombo(QComboBox *combo)
{
    if (!combo)
        return -1;
    // Selecting from code tells nobody, as on Windows: a handler of the combo's
    // signals must not take the fill for the user's choice.
    QSignalBlocker quiet(combo);
    const unsigned first = FirstId();
    const int chosen = ChosenOrSystemId();
    LanguageWalk walk = WalkLanguages(first, chosen, [&](const language::LanguageFile &f, unsigned id) {
        int index = (int)id - 101;
        if (id == first) {
            combo->removeItem(index);
            combo->insertItem(index, ToQString(f.name));
            combo->setCurrentIndex(index);
        } else {
            combo->insertItem(index, ToQString(f.name));
        }
    });
    language::WriteChosenId(chosen);
    combo->setCurrentIndex(walk.anyMatched ? (int)walk.matched - 101 : -1);
    language::SetCounter(first);
    return combo->currentIndex();
}
