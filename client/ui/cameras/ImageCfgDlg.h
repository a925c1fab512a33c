// The image panel: four sliders (brightness, contrast, saturation,
// sharpness) for one camera of a server and a button that puts them back to
// their defaults. It shows what the server last stored for the camera's main
// stream; a slider let go with the mouse sends its value to the server as a
// camera control (command 50), the button sends 89. A change needs both
// rights (the client user an administrator, the server account not a
// viewer); a refusal puts the sliders back where they were.
//
// The Live page's side bar holds one (its camera follows the selected pane);
// RunImageSetting shows one in a window of its own. UI thread only.
#ifndef CLIENTUI_IMAGECFGDLG_H
#define CLIENTUI_IMAGECFGDLG_H

#include <QWidget>

#include "PtzControlCodes.h"

class QPushButton;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CCVStatic;
class CMySliderControl;

#define IDD_IMAGE_PANEL 573
#define IDC_IMAGE_DEFAULT 1129
#define IMAGE_PANEL_RGB 229, 237, 240
#define IMAGE_PANEL_WIDTH 210
#define IMAGE_PANEL_HEIGHT 210

class ImageCfgDlg : public QWidget {
    Q_OBJECT

public:
    explicit ImageCfgDlg(clientcore::CMainFrame &frame, QWidget *parent = nullptr);

    // The camera (MIPCID) and its server (MNvrID); 0 for none.
    void SetIpcId(int ipcId) { m_nIpcID = ipcId; }
    void SetNvrId(int nvrId) { m_nNvrID = nvrId; }
    int IpcId() const { return m_nIpcID; }
    int NvrId() const { return m_nNvrID; }
    // The sliders to the server's stored values (0 without a stored row);
    // nothing without a camera or the server's database object.
    void LoadImageSettings();
    void ApplyLanguage();

    // slider: clientcore::ImageSlider.
    CMySliderControl *Slider(int slider) const { return m_pSlider[slider]; }
    QPushButton *DefaultButton() const { return m_pDefault; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Called when the mouse lets a slider go (not for keyboard moves).
    void OnSliderReleased(int slider);
    void OnDefault();
    // Whether a command may go: 1 send, 0 nothing to do (no database
    // object), -1 refused (the message shown).
    int MayChange();

    clientcore::CMainFrame &m_Frame;
    int m_nIpcID = 0;
    int m_nNvrID = 0;
    CCVStatic *m_pLabel[clientcore::IMAGE_SLIDERS];
    CMySliderControl *m_pSlider[clientcore::IMAGE_SLIDERS];
    // Each slider's position when the mouse took it: where a refusal puts it back.
    int m_nPressed[clientcore::IMAGE_SLIDERS];
    QPushButton *m_pDefault;
};

// The panel for one camera in a modal window of its own; returns when it closed.
void RunImageSetting(clientcore::CMainFrame &frame, int serverId, int ipcId, QWidget *parent);

} // namespace clientui

#endif
