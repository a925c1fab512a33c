// The preset rename dialog the preset page opens modally for a set preset.
// OK sends action 108 with the trimmed name as UTF-8; the edit takes no more
// than the 255 bytes the datagram carries, so no character is ever cut.
#ifndef RENAMEPTZPRESETDLG_H
#define RENAMEPTZPRESETDLG_H

#include <QDialog>
#include <QLineEdit>

#include "CMainFrame.h"

namespace clientui {

enum { IDC_PRESET_NAME_EDIT = 1041 };

class RenamePtzPresetDlg : public QDialog {
    Q_OBJECT
public:
    RenamePtzPresetDlg(clientcore::CMainFrame &frame, int cameraId, int serverId, int preset,
                       QWidget *parent = nullptr);

    QLineEdit *Edit() const { return m_pEdit; }
    // OK: nothing while the server is not connected; a blank name is refused
    // with a message; else the name goes to the server and the dialog ends.
    void OnOK();

private:
    clientcore::CMainFrame &m_Frame;
    int m_nCameraId, m_nServerId, m_nPreset;
    QLineEdit *m_pEdit = nullptr;
};

} // namespace clientui

#endif
