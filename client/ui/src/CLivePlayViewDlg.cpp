/*
 * Draws the playback panes, their twelve-button toolbar and the control bar, and passes what the
 * user does on to the playback core. A pane widget shows one PlayPane: Refresh copies its title,
 * clock and speed into the captions, and toolbar or menu commands go to the core, which is handed
 * the same PlayPane. Actions that concern the surrounding window, such as full screen, swapping
 * panes or opening a folder, leave through optional callbacks. The widget keeps a raw PlayPane
 * pointer, and Forget unbinds the video tile and clears it; the handlers test for null because
 * they can run after that. The control bar sends its commands to the core without naming a pane,
 * and keeps its own zoom state.
 */
#include "CLivePlayViewDlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "CCVStatic.h"
#include "CClientContext.h"
#include "CLiveViewDlg.h"
#include "CVideoTile.h"
#include "UiCommon.h"

namespace clientui {

using clientcore::PlayPane;

namespace {

const QColor kPanel(42, 44, 46);
const QColor kGlyph(200, 200, 200);

// One 12 x 12 button of the strip at x.
void DrawGlyph(QPainter &p, int command, int x, bool recording, bool sound, bool zoom)
{
    // Translation, pen and brush are changed freely below, so the painter's state is saved here
    // and restored at the end for the next glyph.
    p.save();
    p.translate(x, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    // Draws a triangle with its upright edge at x0 and its tip 4 pixels away, to the right for dir
    // 1 and to the left for -1. tri(3, 1) has its edge at x = 3 and its tip at (7, 6).
    auto tri = [&](int x0, int dir) {
        QPainterPath path;
        path.moveTo(x0, 2);
        path.lineTo(x0 + 4 * dir, 6);
        path.lineTo(x0, 10);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (command) {
    case clientcore::PTB_PLAY: tri(3, 1), tri(4, 1); break;
    case clientcore::PTB_PAUSE: p.drawRect(3, 2, 2, 8), p.drawRect(7, 2, 2, 8); break;
    case clientcore::PTB_STOP: p.drawRect(3, 3, 6, 6); break;
    case clientcore::PTB_NEXT_FRAME: tri(2, 1), p.drawRect(8, 2, 2, 8); break;
    case clientcore::PTB_SLOWER: tri(6, -1), tri(10, -1); break;
    case clientcore::PTB_FASTER: tri(2, 1), tri(6, 1); break;
    case clientcore::PTB_SOUND:
        p.drawRect(1, 4, 3, 4);
        tri(4, 1);
        p.drawRect(4, 3, 3, 6);
        // Sound off is shown by a red cross beside the loudspeaker.
        if (!sound) {
            p.setPen(QPen(QColor(220, 60, 60), 1));
            p.drawLine(8, 3, 11, 9);
            p.drawLine(11, 3, 8, 9);
        }
        break;
    case clientcore::PTB_ZOOM:
        p.setPen(QPen(zoom ? QColor(90, 170, 255) : kGlyph, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(1, 1, 7, 7);
        p.drawLine(7, 7, 11, 11);
        break;
    case clientcore::PTB_SNAPSHOT: p.drawRect(1, 4, 10, 6), p.drawRect(4, 2, 4, 2); break;
    case clientcore::PTB_RECORD:
        p.setBrush(recording ? QColor(230, 40, 40) : kGlyph);
        p.drawEllipse(2, 2, 8, 8);
        break;
    case clientcore::PTB_EXPORT:
        p.drawRect(5, 1, 2, 6);
        tri(2, 0);
        {
            QPainterPath path;
            path.moveTo(2, 6);
            path.lineTo(10, 6);
            path.lineTo(6, 10);
            path.closeSubpath();
            p.drawPath(path);
        }
        p.drawRect(1, 10, 10, 1);
        break;
    case clientcore::PTB_FULL_SCREEN:
        p.setPen(QPen(kGlyph, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(1, 2, 9, 7);
        break;
    }
    p.restore();
}

} // namespace

// Paints all twelve glyphs into one image for a given combination of recording, sound and zoom.
// Numbers not listed give the strip with all three off, so a new number from ToolbarBitmap needs
// its own case here.
QImage ToolbarStrip(int bitmap)
{
    bool recording = false, sound = false, zoom = false;
    switch (bitmap) {
    case 1: sound = true; break;
    case 309: sound = zoom = true; break;
    case 314: zoom = true; break;
    case 310: recording = sound = true; break;
    case 311: recording = sound = zoom = true; break;
    case 312: recording = true; break;
    case 315: recording = zoom = true; break;
    default: break;   // 305 and 437: all off
    }
    // Twelve glyphs of 12 pixels make 144. Glyph i starts at x = i * 12, which both paint methods
    // rely on when cutting the strip.
    QImage strip(144, 12, QImage::Format_RGB32);
    strip.fill(kPanel);
    QPainter p(&strip);
    for (int i = 0; i < 12; i++)
        DrawGlyph(p, clientcore::kToolbarCommands[i], i * 12, recording, sound, zoom);
    return strip;
}

// ---- the toolbar ---------------------------------------------------------------------------

CLivePlayToolbar::CLivePlayToolbar(clientcore::CPlaybackPage &core, QWidget *parent) : QWidget(parent), m_Core(core)
{
    setFixedSize(WIDTH, HEIGHT);
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CLivePlayToolbar::Bitmap() const
{
    if (!m_pPane)
        return 305;
    return clientcore::ToolbarBitmap(m_pPane->recording, m_pPane->soundOn, m_pPane->zoom);
}

QRect CLivePlayToolbar::ButtonRect(int index)
{
    return QRect(index * BUTTON_PITCH + 2, 2, 12, 12);
}

// The clickable area is larger than the glyph: 3 pixels wider on each side and 2 above and below,
// so 18 x 16. Where areas overlap, the lower index wins. A result of 0 means no button was hit.
int CLivePlayToolbar::CommandAt(const QPoint &p)
{
    for (int i = 0; i < 12; i++)
        if (ButtonRect(i).adjusted(-3, -2, 3, 2).contains(p))
            return clientcore::kToolbarCommands[i];
    return 0;
}

void CLivePlayToolbar::Command(int id)
{
    if (!m_pPane)
        return;
    switch (id) {
    case clientcore::PTB_SNAPSHOT:
    case clientcore::PTB_EXPORT:
    case clientcore::PTB_FULL_SCREEN:
        // These three need the surrounding window, so they bypass the core. They change none of
        // the flags shown on the toolbar, hence no repaint.
        if (onWidgetCommand)
            onWidgetCommand(id);
        return;
    case clientcore::PTB_RECORD:
        // Recording is available in play mode 0 only; in other modes the press is ignored.
        if (m_pPane->m_nPlayMode != 0)
            return;
        if (m_pPane->recording)
            m_Core.StopRecord(m_pPane);
        else
            m_Core.StartRecord(m_pPane, "C:");
        break;
    default:
        m_Core.ToolbarCommand(m_pPane, id);
    }
    update();
}

void CLivePlayToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kPanel);
    const QImage strip = ToolbarStrip(Bitmap());
    for (int i = 0; i < 12; i++)
        p.drawImage(ButtonRect(i).topLeft(), strip, QRect(i * 12, 0, 12, 12));
}

void CLivePlayToolbar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        if (int id = CommandAt(event->position().toPoint()))
            Command(id);
}

// ---- the pane ---------------------------------------------------------------------------------

CLivePlayViewDlg::CLivePlayViewDlg(clientcore::CPlaybackPage &core, PlayPane *pane, int renderMode, QWidget *parent)
    : QWidget(parent), m_Core(core), m_pPane(pane)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    auto caption = [this](const QColor &text) {
        CCVStatic *c = new CCVStatic(this);
        c->SetBkColors(kPanel, kPanel);
        c->SetTextColors(text, text, text);
        // The captions and the tile let mouse events through, so clicks, drags and double clicks
        // on them reach the pane's own handlers.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        return c;
    };
    m_pLabel = caption(QColor(PLAY_CAPTION_RGB));
    m_pTitle = caption(QColor(PLAY_CAPTION_RGB));
    m_pClock = caption(QColor(PLAY_CLOCK_RGB));
    m_pClock->SetRightAlign(true);
    m_pSpeed = caption(QColor(PLAY_CAPTION_RGB));
    m_pTile = new CVideoTile(renderMode, nullptr, this);
    m_pTile->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pToolbar = new CLivePlayToolbar(core, this);
    m_pToolbar->SetOwnerView(pane);
    m_Clock.setTimerType(Qt::PreciseTimer);
    connect(&m_Clock, &QTimer::timeout, this, &CLivePlayViewDlg::OnClock);
    // Connects the tile's control with the pane in the core. Forget undoes this, and must do so
    // before the tile is destroyed.
    m_Core.BindTile(pane, &m_pTile->Ctrl());
    // Comes last because Refresh touches the captions, the toolbar, the tile and the clock timer.
    Refresh();
}

CLivePlayViewDlg::~CLivePlayViewDlg()
{
    // Runs while the child widgets still exist: Qt deletes them in the base destructor, after this
    // body. The tile is therefore unbound before it goes.
    Forget();
}

// Can be called repeatedly; after the first call it returns at once. The core is told while the
// pointer is still known, and only then is it cleared.
void CLivePlayViewDlg::Forget()
{
    if (!m_pPane)
        return;
    m_Core.BindTile(m_pPane, nullptr);
    m_pToolbar->SetOwnerView(nullptr);
    m_pPane = nullptr;
    m_Clock.stop();
}

void CLivePlayViewDlg::Refresh()
{
    if (!m_pPane)
        return;
    m_pLabel->setText(QString::fromStdString(
        clientcore::CPlaybackPage::RowLabel(Prompt(L"900112", L"Pane").toStdString(), m_pPane->m_nViewIndex)));
    m_pTitle->setText(QString::fromStdString(m_pPane->title));
    const clientcore::PaneClock &clock = m_pPane->clock;
    if (!clock.Running())
        m_pClock->setText(QString::fromLatin1(clientcore::PaneClock::IdleText()));
    else if (!m_Clock.isActive())
        m_pClock->setText(QString::fromStdString(clock.Text(m_pPane->m_nPlayMode == 1, -1)));
    m_pClock->setVisible(m_pPane->clockShown);
    const int level = m_pPane->speedLevel;
    m_pSpeed->setText(m_pPane->speedText.empty()
                          ? QString()
                          : Prompt(QString::fromLatin1(clientcore::SpeedTextId(level)).toStdWString().c_str(),
                                   QString::fromStdString(m_pPane->speedText).toStdWString().c_str()));
    // Timer 1003 follows the clock's period.
    const int period = clock.PeriodMs();
    if (period <= 0)
        m_Clock.stop();
    else if (!m_Clock.isActive() || m_Clock.interval() != period)
        m_Clock.start(period);
    // In sync mode the pane's own toolbar and speed text are hidden, and PlaceChildren gives their
    // room to the tile.
    const bool sync = m_Core.SyncMode();
    m_pToolbar->setVisible(!sync);
    m_pSpeed->setVisible(!sync);
    m_pToolbar->update();
    // Needs the texts set above, as the caption widths are measured from them.
    PlaceChildren();
    update();
}

void CLivePlayViewDlg::OnClock()
{
    if (m_pPane)
        m_pClock->setText(QString::fromStdString(m_Core.ClockTick(m_pPane)));
}

void CLivePlayViewDlg::PlaceChildren()
{
    const int w = width(), h = height();
    const QFontMetrics fm(font());
    const int labelWidth = fm.horizontalAdvance(m_pLabel->text()) + 4;
    const int clockWidth = fm.horizontalAdvance(m_pClock->text()) + 4;
    m_pLabel->setGeometry(5, 2, labelWidth, 14);
    m_pClock->setGeometry(w - clockWidth - 5, 2, clockWidth, 14);
    // The title fills the gap between label and clock. With w = 400, a label width of 54 and a
    // clock width of 104, it starts at 74 and is 217 wide, ending at 291 where the clock begins.
    // In a narrow pane the width stops at 0 instead of going negative.
    m_pTitle->setGeometry(labelWidth + 20, 2, std::max(0, w - clockWidth - 5 - (labelWidth + 20)), 14);
    // The tile one pixel inside the frame.
    if (m_Core.SyncMode()) {
        // The height h - 17 leaves the 16-pixel caption strip on top and one pixel for the frame
        // below.
        m_pTile->setGeometry(1, 16, std::max(0, w - 2), std::max(0, h - 17));
    } else {
        m_pToolbar->move(1, h - 16);
        m_pSpeed->setGeometry(230, h - 14, 100, 13);
        // Here the tile ends where the toolbar begins: with h = 300 it covers 16 to 284, and the
        // toolbar sits at y = 284.
        m_pTile->setGeometry(1, 16, std::max(0, w - 2), std::max(0, h - 32));
    }
}

void CLivePlayViewDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceChildren();
}

void CLivePlayViewDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Only the caption and toolbar strips are filled; the tile covers the middle. The frame is
    // drawn last so the strips do not paint over it, and it is blue when this pane is the core's
    // current view.
    p.fillRect(QRect(0, 0, width(), 16), kPanel);
    p.fillRect(QRect(0, height() - 16, width(), 16), kPanel);
    const bool current = m_pPane && m_Core.CurrentView() == m_pPane;
    p.setPen(current ? QColor(0, 0, 255) : QColor(80, 80, 80));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width() - 1, height() - 1);
}

void CLivePlayViewDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    m_Press.start();
    // Kept in global coordinates, because the release may happen over another pane and onSwap has
    // to find both ends.
    m_PressAt = event->globalPosition().toPoint();
    m_bArmed = true;
    if (m_pPane)
        m_Core.SetCurrentView(m_pPane);
}

void CLivePlayViewDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_bArmed)
        return;
    m_bArmed = false;
    // A quicker release is a plain click.
    if (m_Press.elapsed() >= DRAG_MS && onSwap)
        onSwap(m_PressAt, event->globalPosition().toPoint());
}

void CLivePlayViewDlg::mouseDoubleClickEvent(QMouseEvent *)
{
    // The release that follows a double click must find the pane disarmed, or holding the second
    // click too long would cause a swap.
    m_bArmed = false;
    if (onDoubleClick)
        onDoubleClick();
}

void CLivePlayViewDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (onLeaveFullScreen)
            onLeaveFullScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The drive the live page saves to ("C:" until its storage check chooses one).
std::string SaveDrive()
{
    QString drive;
    if (clientcore::CClientContext *c = clientcore::CClientContext::Get())
        drive = c->currentRecordDrive.Get();
    return drive.isEmpty() ? std::string("C:") : drive.toStdString();
}

} // namespace

void CLivePlayViewDlg::BuildMenu(QMenu &menu) const
{
    if (!m_pPane)
        return;
    clientcore::CClientContext *c = clientcore::CClientContext::Get();
    // Without a client context the panes count as all muted. RunMenuCommand uses the same default,
    // so menu text and action agree.
    const bool muteAll = c ? c->bMuteAll != 0 : true;
    FillPaneMenu(menu, clientcore::CPlaybackPage::PaneMenu(*m_pPane, m_pTile->Ctrl().AspectMode(), muteAll, FullScreen()));
}

void CLivePlayViewDlg::RunMenuCommand(int command)
{
    using namespace clientcore;
    if (!m_pPane)
        return;
    CClientContext *c = CClientContext::Get();
    switch (command) {
    case MENU_FULL_SCREEN:
        if (onEnterFullScreen)
            onEnterFullScreen();
        setFocus();
        break;
    case MENU_EXIT_FULL_SCREEN:
        if (onLeaveFullScreen)
            onLeaveFullScreen();
        break;
    case MENU_PLAY:
        m_Core.ToolbarCommand(m_pPane, PTB_PLAY);
        break;
    case MENU_STOP:
        m_Core.ToolbarCommand(m_pPane, PTB_STOP);
        break;
    case MENU_REMOVE:
        m_Core.StopPlay(m_pPane);
        break;
    case MENU_REMOVE_ALL:
        m_Core.RemoveAllViews();
        break;
    case MENU_16_9:
    case MENU_4_3:
    case MENU_RESIZE:
    case MENU_ORIGINAL:
        // This pane only; nothing is stored.
        m_pTile->Ctrl().SetAspectMode(command == MENU_16_9 ? 1 : command == MENU_4_3 ? 2 : command == MENU_RESIZE ? 0 : -1);
        m_pTile->update();
        break;
    case MENU_RESIZE_ALL:
        m_Core.SetAllViewType(0);
        break;
    case MENU_ORIGINAL_ALL:
        m_Core.SetAllViewType(-1);
        break;
    case MENU_MUTE:
        m_Core.ToolbarCommand(m_pPane, PTB_SOUND);
        break;
    case MENU_MUTE_ALL: {
        // Toggles on the old state: if everything was muted, the flag becomes 0 and
        // SetAllSound(true) follows; otherwise the flag becomes 1 and it gets false. The flag is
        // changed before the core is called.
        const bool wasAll = c ? c->bMuteAll != 0 : true;
        if (c)
            c->bMuteAll = wasAll ? 0 : 1;
        m_Core.SetAllSound(wasAll);
        break;
    }
    case MENU_MUTE_OTHER:
        if (c) {
            // bMuteOther is raised only for the duration of the MuteOtherViews call. bMuteAll is
            // cleared as well, since this pane is not to be muted with the others.
            c->bMuteOther = 1;
            c->bMuteAll = 0;
        }
        m_Core.MuteOtherViews(m_pPane->m_nIpcID);
        if (c)
            c->bMuteOther = 0;
        break;
    default:
        return;
    }
    // Tested again, because a command or callback may have led to Forget in the meantime.
    if (m_pPane)
        Refresh();
}

// Returns 0 on success and -1 without a pane, without a folder for this play mode, or when the
// core fails. An empty folder is detected first, so no picture is attempted then.
int CLivePlayViewDlg::Snapshot()
{
    if (!m_pPane)
        return -1;
    const std::string drive = SaveDrive();
    const std::wstring folder = clientcore::CPlaybackPage::SnapshotFolder(drive, m_pPane->m_nPlayMode);
    if (folder.empty() || m_Core.Snapshot(m_pPane, drive) != 0)
        return -1;
    clientcore::CClientContext *c = clientcore::CClientContext::Get();
    // The folder is queued only outside full screen, where opening it would cover the video. The
    // snapshot itself succeeds either way.
    if (c && !FullScreen()) {
        c->folderToOpen.Set(QString::fromStdWString(folder));
        if (onFolderQueued)
            onFolderQueued();
    }
    return 0;
}

void CLivePlayViewDlg::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_pPane || !m_Core.LoggedIn())
        return;
    setFocus();
    QMenu menu(this);
    BuildMenu(menu);
    // exec returns null when the menu is dismissed. The pane may have been forgotten while the
    // menu was open, which RunMenuCommand checks for itself.
    if (QAction *chosen = menu.exec(event->globalPos()))
        RunMenuCommand(chosen->data().toInt());
}

// ---- the control bar ---------------------------------------------------------------------------

CSynchronismPlayCtrl::CSynchronismPlayCtrl(clientcore::CPlaybackPage &core, QWidget *parent)
    : QWidget(parent), m_Core(core)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    connect(&core, &clientcore::CPlaybackPage::panesChanged, this, qOverload<>(&QWidget::update));
}

// Rebuilt from the current width on each call, so painting and hit testing agree after a resize.
// Buttons stand 40 pixels apart in a centred group: a width of 732 gives left = 200, the first
// button at 210 and the last at 530.
std::vector<CSynchronismPlayCtrl::Button> CSynchronismPlayCtrl::Buttons() const
{
    const int left = (width() - 332) / 2;
    return {{1024, clientcore::PTB_PLAY, left + 10, 271},        {911, clientcore::PTB_PAUSE, left + 50, 272},
            {1026, clientcore::PTB_STOP, left + 90, 273},        {1104, clientcore::PTB_NEXT_FRAME, left + 130, 461},
            {917, clientcore::PTB_SLOWER, left + 170, 275},      {1028, clientcore::PTB_FASTER, left + 210, 274},
            {920, clientcore::PTB_ZOOM, left + 250, m_bZoom ? 288 : 441},
            {922, clientcore::PTB_EXPORT, left + 290, 276},      {1030, clientcore::PTB_FULL_SCREEN, left + 330, 270}};
}

QString CSynchronismPlayCtrl::SpeedText() const
{
    const int level = m_Core.BarLevel();
    if (m_Core.BarSpeedText().empty())
        return QString();
    return Prompt(QString::fromLatin1(clientcore::SpeedTextId(level)).toStdWString().c_str(),
                  QString::fromStdString(m_Core.BarSpeedText()).toStdWString().c_str());
}

// Takes the button's control id, not its command; an unknown id does nothing. Zoom, export and
// full screen go to callbacks, the rest to the core.
void CSynchronismPlayCtrl::Press(int control)
{
    for (const Button &b : Buttons()) {
        if (b.control != control)
            continue;
        switch (b.command) {
        case clientcore::PTB_ZOOM:
            // Flipped before the callback, which therefore receives the new state.
            m_bZoom = !m_bZoom;
            if (onZoom)
                onZoom(m_bZoom);
            break;
        case clientcore::PTB_EXPORT:
            if (onDownload)
                onDownload();
            break;
        case clientcore::PTB_FULL_SCREEN:
            if (onFullScreen)
                onFullScreen();
            break;
        default:
            m_Core.ControlBarCommand(b.command);
        }
        update();
        return;
    }
}

void CSynchronismPlayCtrl::ApplyLanguage()
{
    // A repaint is enough, because SpeedText looks up its prompt each time the bar is painted.
    update();
}

void CSynchronismPlayCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kPanel);
    p.fillRect(QRect(0, height() - 2, width(), 2), QColor(80, 80, 80));
    p.setPen(QColor(PLAY_CAPTION_RGB));
    p.drawText(QRect(10, height() / 2 - 7, 100, 20), Qt::AlignLeft | Qt::AlignVCenter, SpeedText());
    // Both strips have sound on and recording off, so they differ only in the zoom glyph.
    const QImage strip = ToolbarStrip(m_bZoom ? 309 : 1);
    for (const Button &b : Buttons()) {
        const QRect r(b.x, 2, 33, 33);
        p.setPen(QColor(80, 80, 80));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        int index = 0;
        // The position of a command in kToolbarCommands is also the position of its glyph: index 3
        // is cut from x = 36. The 12-pixel glyph is enlarged to 24 inside the 33-pixel button.
        for (int i = 0; i < 12; i++)
            if (clientcore::kToolbarCommands[i] == b.command)
                index = i;
        p.drawImage(QRect(r.x() + 4, r.y() + 4, 24, 24), strip, QRect(index * 12, 0, 12, 12));
    }
}

void CSynchronismPlayCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    for (const Button &b : Buttons())
        if (QRect(b.x, 2, 33, 33).contains(at)) {
            Press(b.control);
            return;
        }
}

void CSynchronismPlayCtrl::keyPressEvent(QKeyEvent *event)
{
    // These keys are consumed even when no callback is set; other keys go on to the base class.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (onLeaveFullScreen)
            onLeaveFullScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace clientui
