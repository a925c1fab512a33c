/*
 * Asks for the name of a group or a set of favorites, with a title and translation section picked
 * by mode. Every edit passes through OnTextChanged, which cuts the text with LimitGroupName and
 * enables OK only while something is left. The name is stored just before the dialog accepts, so
 * cancelling leaves m_Name as it was.
 */
#include "CGroupName.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "CEditName.h"
#include "UiCommon.h"

namespace clientui {

namespace {

struct ModeText {
    const wchar_t *section;
    const char *title;
};

const ModeText kModes[] = {
    {L"NEWGROUP", "New Group"},
    {L"NEWFAVORITES", "New Favorites"},
    {L"RENAMEFAVORITES", "Rename Favorites"},
    {L"SAVEFAVORITESAS", "Save Favorites As"},
    {L"NEWGROUP", "New Group"},
};

} // namespace

// Keeps the longest start of text that fits both limits, counting whole code points. A surrogate
// pair is taken as one step, so the cut cannot split it: an emoji stored as two QChars adds 1 to
// chars and 4 to bytes.
QString LimitGroupName(const QString &text)
{
    int chars = 0, bytes = 0, end = 0;
    for (int i = 0; i < text.size();) {
        const int width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int utf8 = text.mid(i, width).toUtf8().size();
        if (chars + 1 > GROUP_NAME_CHARS || bytes + utf8 > GROUP_NAME_BYTES)
            break;
        chars++;
        bytes += utf8;
        i += width;
        end = i;
    }
    return text.left(end);
}

CGroupName::CGroupName(QWidget *parent, int mode) : QDialog(parent), m_nMode(mode)
{
    // A mode outside the table's range takes entry 0.
    const ModeText &texts = kModes[mode >= 0 && mode <= GROUP_NAME_RENAME_GROUP ? mode : 0];
    setWindowTitle(texts.title);
    QGridLayout *grid = new QGridLayout(this);
    m_pField = new CEditName(this);
    SetCtrlId(m_pField, IDC_GROUP_NAME);
    grid->addWidget(MakeCtrl<QLabel>(this, 1197, "Group Name:"), 0, 0);
    grid->addWidget(m_pField, 0, 1);
    m_pOk = MakeCtrl<QPushButton>(this, 1, "OK");
    m_pOk->setDefault(true);
    m_pOk->setEnabled(false);
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    grid->addLayout(ButtonRow({m_pOk, cancel}), 1, 0, 1, 2);
    connect(m_pOk, &QPushButton::clicked, this, &CGroupName::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pField, &QLineEdit::textChanged, this, &CGroupName::OnTextChanged);
    TranslateWindow(this, texts.section);
}

void CGroupName::OnTextChanged(const QString &text)
{
    if (m_bLimiting)
        return;
    const QString kept = LimitGroupName(text);
    if (kept != text) {
        // setText emits textChanged before it returns; the flag makes that nested call leave at
        // once.
        m_bLimiting = true;
        m_pField->setText(kept);
        m_bLimiting = false;
    }
    m_pOk->setEnabled(!m_pField->text().isEmpty());
}

void CGroupName::OnOK()
{
    if (m_pField->text().isEmpty())
        return;
    m_Name = m_pField->text();
    accept();
}

} // namespace clientui
