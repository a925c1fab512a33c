// The main window's tool bar for the live and playback pages ("SUBTOOLBARDLG"):
// icon buttons that send their command ids to the frame, the machine's CPU
// and memory load in two bars once a second, the logo, and the storage
// warning text the live page asks for, which only a bar of 1100 pixels or
// more has room for.
#ifndef CLIENTUI_CTOOLBARDLG_H
#define CLIENTUI_CTOOLBARDLG_H

#include <map>
#include <memory>
#include <string>

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "LivePaging.h"
#include "ToolbarLoad.h"

class QProgressBar;

namespace clientui {

class CCVButton;
class CCVStatic;

enum ToolbarIds {
    IDC_TB_LOCK = 904,
    IDC_TB_PANE_TOOLBAR = 1002,
    IDC_TB_FULLSCREEN = 900,
    IDC_TB_1 = 1034,
    IDC_TB_4 = 1036,
    IDC_TB_6 = 930,
    IDC_TB_9 = 1038,
    IDC_TB_13 = 931,
    IDC_TB_16 = 1040,
    IDC_TB_MORE = 1124,
    IDC_TB_SYNC = 912,
    IDC_TB_LAST_PAGE = 1115,
    IDC_TB_NEXT_PAGE = 1104,
    IDC_TB_CAROUSEL = 1163,
    IDC_TB_SAVE_VIEW = 1203,
    IDC_TB_2 = 1035,
    IDC_TB_36 = 932,
    IDC_TB_PTZ = 944,
    IDC_TB_SPARE = 1003,
    IDC_TB_CPU_LABEL = 1134,
    IDC_TB_CPU = 1132,
    IDC_TB_MEMORY_LABEL = 1135,
    IDC_TB_MEMORY = 1133,
    IDC_TB_WARNING = 1138,
};

#define TOOLBAR_WARNING_HIDDEN 1792
#define TOOLBAR_WARNING_SHOWN 2048
#define TOOLBAR_HEIGHT 40
#define TOOLBAR_LOAD_TIMER_MS 1000

class CToolbarDlg : public QWidget {
    Q_OBJECT

public:
    // statPath and memInfoPath: where the loads are read (tests give fixtures).
    explicit CToolbarDlg(QWidget *parent = nullptr, const std::string &statPath = "/proc/stat",
                         const std::string &memInfoPath = "/proc/meminfo");
    ~CToolbarDlg() override;

    CCVButton *Button(int id) const;
    // Tool tips again in the current language (the carousel's by its state).
    void ReloadLanguage();
    // TOOLBAR_WARNING_SHOWN with the drive and the free-space threshold in
    // MB, or TOOLBAR_WARNING_HIDDEN.
    void SetWarningMode(int mode, char drive = 0, int thresholdMb = 0);
    int WarningMode() const { return m_nWarningMode; }
    // The frame swaps the carousel icon as the carousel starts and stops.
    void SetCarouselIcon(bool running);
    // The live page's Next Page, Last Page and carousel buttons: enabled or
    // not, each with its icon (the last one given is kept for PageIcon).
    void SetPageButtons(const clientcore::LivePageButtons &buttons);
    int PageIcon(int id) const;
    // One tick of the load timer (skipped in full screen).
    void OnLoadTimer();
    QProgressBar *CpuBar() const { return m_pCpu; }
    QProgressBar *MemoryBar() const { return m_pMemory; }
    CCVStatic *WarningText() const { return m_pWarning; }
    QTimer *LoadTimer() { return &m_LoadTimer; }

signals:
    // A button's command id, for the frame's handler.
    void Command(int id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void LayoutButtons();
    void PlaceLoadDisplays();
    void PlaceWarning();

    std::map<int, CCVButton *> m_Buttons;
    std::map<int, int> m_PageIcons;
    QProgressBar *m_pCpu;
    QProgressBar *m_pMemory;
    CCVStatic *m_pCpuLabel;
    CCVStatic *m_pMemoryLabel;
    CCVStatic *m_pWarning;
    QPixmap m_Logo;
    int m_nWarningMode = TOOLBAR_WARNING_HIDDEN;
    QTimer m_LoadTimer;   // 1001
    clientcore::CCpuUsage m_CpuUsage;
    std::string m_MemInfoPath;
};

} // namespace clientui

#endif
