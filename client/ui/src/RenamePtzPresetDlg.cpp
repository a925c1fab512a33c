/*
 * Asks for a new name for one PTZ preset and sends it to the server as a rename command. The
 * validator limits what the edit takes while the user types; OnOK then checks the server, trims
 * the text, rejects a blank and measures the UTF-8 length again. The dialog is accepted right
 * after the send, and every earlier exit leaves it open.
 */
#include "RenamePtzPresetDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QValidator>

#include "PtzControlCodes.h"
#include "PtzLists.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

namespace clientui {

namespace {

// Refuses any text whose UTF-8 form is longer than action 108 carries, so a
// paste is refused whole rather than cut inside a character.
class PresetNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Invalid, unlike Intermediate, makes QLineEdit drop the change and keep its previous
        // text.
        return clientcore::PresetNameFits(input) ? Acceptable : Invalid;
    }
};

} // namespace

RenamePtzPresetDlg::RenamePtzPresetDlg(clientcore::CMainFrame &frame, int cameraId, int serverId, int preset,
                                       QWidget *parent)
    : QDialog(parent), m_Frame(frame), m_nCameraId(cameraId), m_nServerId(serverId), m_nPreset(preset)
{
    setWindowTitle("Rename");
    QGridLayout *grid = new QGridLayout(this);
    grid->addWidget(MakeCtrl<QLabel>(this, 1240, "Preset Name:"), 0, 0);
    m_pEdit = new QLineEdit(this);
    SetCtrlId(m_pEdit, IDC_PRESET_NAME_EDIT);
    m_pEdit->setValidator(new PresetNameValidator(m_pEdit));
    grid->addWidget(m_pEdit, 0, 1);
    QPushButton *ok = MakeCtrl<QPushButton>(this, 1, "OK");
    QPushButton *cancel = MakeCtrl<QPushButton>(this, 2, "Cancel");
    ok->setDefault(true);
    grid->addLayout(ButtonRow({ok, cancel}), 1, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &RenamePtzPresetDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateWindow(this, L"QMRENAMEPTZPRESET");
}

void RenamePtzPresetDlg::OnOK()
{
    // Without a positive id and a server entry nothing is sent and the dialog stays open.
    if (m_nServerId <= 0 || !m_Frame.GetServerDB(m_nServerId, 1))
        return;
    // Both checks below look at the trimmed name, which is also what gets sent.
    QString name = clientcore::TrimPresetName(m_pEdit->text());
    if (name.isEmpty()) {
        ShowPromptBox(this, L"950005", L"The preset name can not be blank!", nullptr, nullptr);
        m_pEdit->setFocus();
        return;
    }
    QByteArray utf8 = name.toUtf8();
    if (utf8.size() > clientcore::PTZ_PRESET_NAME_BYTES)
        return;   // the edit takes no more; a longer text is never cut
    // constData() points into utf8, so the pointer is good only until this function returns.
    clientcore::SendPtzCommand(m_Frame.Link(), {m_nServerId, m_nCameraId, clientcore::PTZ_RENAME_PRESET, m_nPreset, utf8.constData()});
    accept();
}

} // namespace clientui
