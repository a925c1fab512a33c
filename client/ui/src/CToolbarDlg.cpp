/*
 * Builds the toolbar: a row of icon buttons, a low-space warning, the logo, and CPU and memory
 * bars refreshed by a timer. The kButtons table drives creation, placement and tips, and each
 * click leaves as a Command signal with the button's id. Buttons sit at fixed positions from the
 * left, while the warning, logo and load displays are placed from the right edge and so depend on
 * the width. The client context receives the logo width and the wide flag, and supplies the
 * carousel, logo and full-screen flags.
 */
#include "CToolbarDlg.h"

#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>

#include "CCVButton.h"
#include "CCVStatic.h"
#include "CClientContext.h"
#include "ClientIcons.h"
#include "UiCommon.h"

using namespace clientcore;

namespace clientui {

namespace {

const QColor kBarColour(200, 212, 224);

struct ToolbarButton {
    int id;
    int icon;
    const wchar_t *tipId;   // null: the tip is the text itself
    const wchar_t *tip;
    int x;                  // -1: hidden
};

// Visible buttons are 47 apart: LayoutButtons makes each 42 wide, which leaves a gap of 5. A new
// visible button needs a free x on this grid; a row with -1 still gets a button object, only
// hidden.
const ToolbarButton kButtons[] = {
    {IDC_TB_LOCK, 150, L"900063", L"Lock", 2},
    {IDC_TB_PANE_TOOLBAR, 144, L"900061", L"Display play toolbar", 49},
    {IDC_TB_FULLSCREEN, 158, L"900062", L"FullScreen", 96},
    {IDC_TB_1, 131, nullptr, L"1", 143},
    {IDC_TB_4, 134, nullptr, L"4", 190},
    {IDC_TB_6, 136, nullptr, L"6", 237},
    {IDC_TB_9, 135, nullptr, L"9", 284},
    {IDC_TB_13, 151, nullptr, L"13", 331},
    {IDC_TB_16, 137, nullptr, L"16", 378},
    {IDC_TB_MORE, 139, nullptr, L"", 425},
    {IDC_TB_SYNC, 281, L"900054", L"Sync Play", 472},
    {IDC_TB_LAST_PAGE, 335, L"840000", L"Last Page", 519},
    {IDC_TB_NEXT_PAGE, 334, L"840001", L"Next Page", 566},
    {IDC_TB_CAROUSEL, 333, L"900051", L"Start Carousel", 613},
    {IDC_TB_SAVE_VIEW, 462, L"840002", L"Save View", 660},
    {IDC_TB_2, 132, nullptr, L"2", -1},
    {IDC_TB_36, 138, nullptr, L"36", -1},
    {IDC_TB_PTZ, 146, L"900135", L"Hide PTZ", -1},
    {IDC_TB_SPARE, 149, nullptr, L"", -1},
};

QProgressBar *LoadBar(QWidget *parent, unsigned id)
{
    QProgressBar *bar = new QProgressBar(parent);
    SetCtrlId(bar, id);
    bar->setRange(0, 100);
    bar->setTextVisible(true);
    // Qt replaces %p with the percentage, and the last % is printed as it is.
    bar->setFormat("%p%");
    bar->resize(70, 16);
    return bar;
}

CCVStatic *BarText(QWidget *parent, unsigned id, const char *text)
{
    CCVStatic *label = new CCVStatic(text, parent);
    SetCtrlId(label, id);
    label->SetRightAlign(true);
    label->SetBkColors(kBarColour, kBarColour);
    label->resize(60, 15);
    return label;
}

} // namespace

CToolbarDlg::CToolbarDlg(QWidget *parent, const std::string &statPath, const std::string &memInfoPath)
    : QWidget(parent), m_CpuUsage(statPath), m_MemInfoPath(memInfoPath)
{
    // Each table row must get its button here: LayoutButtons, ReloadLanguage and the icon setters
    // look ids up in m_Buttons without a null check.
    for (const ToolbarButton &b : kButtons) {
        CCVButton *button = new CCVButton(this);
        SetCtrlId(button, (unsigned)b.id);
        button->SetIcons(32, 32, b.icon);
        button->SetFlat(true);
        button->SetAutoSize(100);
        button->SetGradientColors(kBarColour, kBarColour, QColor(150, 184, 255), kBarColour);
        // The lambda keeps its own copy of the id, so one signal serves the whole row of buttons.
        int id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] { emit Command(id); });
        m_Buttons[b.id] = button;
    }
    m_pCpuLabel = BarText(this, IDC_TB_CPU_LABEL, "CPU:");
    m_pMemoryLabel = BarText(this, IDC_TB_MEMORY_LABEL, "Memory:");
    m_pCpu = LoadBar(this, IDC_TB_CPU);
    m_pMemory = LoadBar(this, IDC_TB_MEMORY);
    m_pWarning = new CCVStatic(this);
    SetCtrlId(m_pWarning, IDC_TB_WARNING);
    m_pWarning->SetTextColors(QColor(220, 0, 0), QColor(220, 0, 0), QColor(255, 0, 0));
    m_pWarning->SetBkColors(kBarColour, kBarColour);
    m_pWarning->SetAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_pWarning->setText("");
    m_pWarning->hide();
    m_Logo = ClientLogo();
    // The logo must be loaded before this point, since its width is what gets published.
    if (CClientContext *context = CClientContext::Get())
        context->nToolbarOffset = m_Logo.width();
    setFixedHeight(TOOLBAR_HEIGHT);
    // Both calls walk m_Buttons, so they come after the loop that fills it.
    LayoutButtons();
    ReloadLanguage();
    m_LoadTimer.setInterval(TOOLBAR_LOAD_TIMER_MS);
    connect(&m_LoadTimer, &QTimer::timeout, this, &CToolbarDlg::OnLoadTimer);
    // The first tick comes one interval later; until then the bars show no reading.
    m_LoadTimer.start();
}

CToolbarDlg::~CToolbarDlg() = default;

CCVButton *CToolbarDlg::Button(int id) const
{
    // find() is used because operator[] would insert a null button for an unknown id, and this
    // method is const.
    auto found = m_Buttons.find(id);
    return found == m_Buttons.end() ? nullptr : found->second;
}

void CToolbarDlg::LayoutButtons()
{
    for (const ToolbarButton &b : kButtons) {
        CCVButton *button = m_Buttons[b.id];
        if (b.x < 0) {
            button->hide();
            continue;
        }
        button->setGeometry(b.x, 1, 42, 36);
        button->show();
    }
}

void CToolbarDlg::ReloadLanguage()
{
    TranslateWindow(this, L"SUBTOOLBARDLG");
    CClientContext *context = CClientContext::Get();
    // With no context the carousel counts as stopped.
    bool carousel = context && context->bCarouselRunning.load();
    for (const ToolbarButton &b : kButtons) {
        QString tip;
        // This tip depends on the running state at the time of the call, so it is right after a
        // change only if ReloadLanguage runs again. SetCarouselIcon changes the icon alone.
        if (b.id == IDC_TB_CAROUSEL)
            tip = carousel ? Prompt(L"900052", L"Stop Carousel") : Prompt(L"900051", L"Start Carousel");
        else
            tip = b.tipId ? Prompt(b.tipId, b.tip) : QString::fromWCharArray(b.tip);
        m_Buttons[b.id]->SetTooltipText(tip);
    }
}

void CToolbarDlg::SetCarouselIcon(bool running)
{
    m_Buttons[IDC_TB_CAROUSEL]->SetIcons(32, 32, running ? 368 : 333);
    // The icon number is stored beside the button so that PageIcon can report which one is
    // showing.
    m_PageIcons[IDC_TB_CAROUSEL] = running ? 368 : 333;
}

// Sets the icon and enabled state of the two page buttons and the carousel button together, and
// records each icon for PageIcon.
void CToolbarDlg::SetPageButtons(const clientcore::LivePageButtons &b)
{
    const struct {
        int id;
        bool on;
        int icon;
    } buttons[] = {{IDC_TB_NEXT_PAGE, b.next, b.nextIcon},
                   {IDC_TB_LAST_PAGE, b.last, b.lastIcon},
                   {IDC_TB_CAROUSEL, b.carousel, b.carouselIcon}};
    for (const auto &one : buttons) {
        CCVButton *button = m_Buttons[one.id];
        button->SetIcons(32, 32, one.icon, 0, 0, one.icon);
        button->setEnabled(one.on);
        m_PageIcons[one.id] = one.icon;
    }
}

int CToolbarDlg::PageIcon(int id) const
{
    auto icon = m_PageIcons.find(id);
    // 0 means that no icon was recorded yet. The first icons from kButtons are not recorded, so
    // this holds until SetPageButtons or SetCarouselIcon has run.
    return icon == m_PageIcons.end() ? 0 : icon->second;
}

void CToolbarDlg::SetWarningMode(int mode, char drive, int thresholdMb)
{
    // Any other mode clears and hides the warning. For drive D and a threshold of 500 the text is
    // D, the prompt and then 500M.
    if (mode == TOOLBAR_WARNING_SHOWN) {
        m_pWarning->setText(QString("%1 %2 %3M")
                                .arg(QString(QChar(drive)), Prompt(L"900065", L" space is less than "))
                                .arg(thresholdMb));
        // Set before PlaceWarning, which reads the mode to decide on visibility.
        m_nWarningMode = TOOLBAR_WARNING_SHOWN;
        PlaceWarning();
        return;
    }
    m_pWarning->setText("");
    m_nWarningMode = TOOLBAR_WARNING_HIDDEN;
    m_pWarning->hide();
}

void CToolbarDlg::PlaceWarning()
{
    // The 235-pixel warning ends where the logo begins, at width - logo - 145. With width 1600 and
    // a logo of 120 it runs from 1100 up to 1335.
    int left = width() - m_Logo.width() - 380;
    m_pWarning->setGeometry(left, 0, 235, height() - 4);
    // No room beside the buttons: hidden rather than over them.
    bool room = left >= m_Buttons[IDC_TB_CAROUSEL]->geometry().right() + 1;
    m_pWarning->setVisible(room && m_nWarningMode == TOOLBAR_WARNING_SHOWN && ToolbarIsWide(width()));
}

void CToolbarDlg::PlaceLoadDisplays()
{
    int w = width();
    // The bars keep 10 pixels to the right edge, and each label ends where its bar begins: at
    // width 1280 the label starts at 1140 and the bar at 1200.
    m_pCpu->setGeometry(w - 80, 3, 70, 16);
    m_pMemory->setGeometry(w - 80, 21, 70, 16);
    m_pCpuLabel->setGeometry(w - 140, 3, 60, 15);
    m_pMemoryLabel->setGeometry(w - 140, 21, 60, 15);
}

void CToolbarDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    bool wide = ToolbarIsWide(width());
    if (CClientContext *context = CClientContext::Get())
        context->bToolbarWide = wide ? 1 : 0;
    PlaceLoadDisplays();
    // A narrow toolbar hides the warning but keeps m_nWarningMode, so it can return when the
    // window grows again.
    if (!wide)
        m_pWarning->hide();
    else if (m_nWarningMode == TOOLBAR_WARNING_SHOWN)
        PlaceWarning();
}

void CToolbarDlg::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), kBarColour);
    CClientContext *context = CClientContext::Get();
    if (context && context->bToolbarLogo.load() && !m_Logo.isNull())
        painter.drawPixmap(width() - m_Logo.width() - 145, 0, m_Logo);
}

void CToolbarDlg::OnLoadTimer()
{
    CClientContext *context = CClientContext::Get();
    // In full screen the bars keep their last values.
    if (context && context->bFullScreen.load())
        return;
    m_pMemory->setValue(MemoryBarValue(GetMemoryLoad(m_MemInfoPath)));
    m_pCpu->setValue(CpuBarValue(m_CpuUsage.GetCpuUsage()));
}

} // namespace clientui
