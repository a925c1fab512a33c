/*
 * Shows a camera control pad with direction and lens buttons, a speed slider, and a sheet with a
 * preset and a patrol tab. Button events and timer ticks go to m_Pad, which returns the commands
 * that Send passes on. While a button is held, a one-shot timer is armed again for each next due
 * time. Capability queries run on worker threads, and a serial number lets late answers be
 * dropped. SetServerId belongs last in a selection, because it tells the pages the camera and
 * capability state set before it.
 */
#include "PtzCtrlDlg.h"

#include <chrono>
#include <cmath>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWindow>

#include "CCORPropertySheet.h"
#include "CCVStatic.h"
#include "CLanguage.h"
#include "CMySliderControl.h"
#include "CServerMutualModule.h"
#include "DBRecords.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

const int kSheetGap = 15;
const int kMinTabWidth = 72;
const int kPadWidth = 210;

// The buttons' pictures, our own: an arrow for each direction, a ring for
// auto scan, letters for the lenses, drawn dark on the pad's colour.
QPixmap ButtonPicture(int id)
{
    QPixmap pixmap(PTZ_BUTTON_WIDTH, PTZ_BUTTON_HEIGHT);
    pixmap.fill(QColor(PTZ_PAD_RGB));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(52, 72, 98);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(ink);
    const QPointF c(PTZ_BUTTON_WIDTH / 2.0, PTZ_BUTTON_HEIGHT / 2.0);
    // Directions as (dx, dy) of the arrow's point.
    static const std::map<int, QPointF> arrows = {
        {1059, {0, -1}}, {1064, {0, 1}},  {1062, {-1, 0}}, {1063, {1, 0}},
        {1060, {-1, -1}}, {1061, {1, -1}}, {1065, {-1, 1}}, {1066, {1, 1}},
    };
    auto arrow = arrows.find(id);
    if (arrow != arrows.end()) {
        // d is scaled to length 1, so slanted arrows are as large as straight ones, and n is its
        // perpendicular. For up, d is (0, -1) and n is (1, 0): the tip lies 9 above the centre,
        // and the base corners 5 below it and 7 to either side.
        QPointF d = arrow->second;
        const double len = std::sqrt(d.x() * d.x() + d.y() * d.y());
        d /= len;
        const QPointF n(-d.y(), d.x());
        QPainterPath path;
        path.moveTo(c + d * 9);
        path.lineTo(c - d * 5 + n * 7);
        path.lineTo(c - d * 5 - n * 7);
        path.closeSubpath();
        p.drawPath(path);
        return pixmap;
    }
    if (id == PTZ_AUTO_SCAN_ID) {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 8, 8);
        p.setBrush(ink);
        p.drawEllipse(c, 3, 3);
        return pixmap;
    }
    static const std::map<int, const char *> letters = {
        {1069, "Z-"}, {1070, "Z+"}, {1104, "AF"}, {1071, "F-"}, {1072, "F+"},
        {PTZ_BRUSH_ID, "RB"}, {1073, "I-"}, {1074, "I+"}, {PTZ_LIGHT_ID, "L"},
    };
    auto text = letters.find(id);
    // An id found in neither map keeps the plain pad colour.
    if (text != letters.end()) {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(13);
        p.setFont(font);
        p.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromLatin1(text->second));
    }
    return pixmap;
}

QString Text(const wchar_t *id, const wchar_t *def)
{
    return Prompt(id, def);
}

} // namespace

// The buttons must be made first: ApplyLanguage and PlacePages use them without a null check.
PtzCtrlDlg::PtzCtrlDlg(QWidget *parent)
    : QWidget(parent), m_pSpeedLabel(new CCVStatic(this)), m_pSpeed(new CMySliderControl(Qt::Horizontal, this)),
      m_pSheet(new CCORPropertySheet(this)), m_pPresetPlace(new QWidget), m_pPatrolPlace(new QWidget)
{
    SetCtrlId(this, IDD_PTZ_PAD);
    resize(kPadWidth, 500);
    for (const PtzPadButton &b : PtzPadButtons()) {
        QToolButton *button = new QToolButton(this);
        SetCtrlId(button, unsigned(b.id));
        button->setGeometry(b.x, b.y, PTZ_BUTTON_WIDTH, PTZ_BUTTON_HEIGHT);
        button->setAutoRaise(true);
        button->setIcon(QIcon(ButtonPicture(b.id)));
        button->setIconSize(QSize(PTZ_BUTTON_WIDTH, PTZ_BUTTON_HEIGHT));
        button->setFocusPolicy(Qt::NoFocus);
        const int id = b.id;
        // Qt emits released before clicked, so m_Pad has seen Release by the time Click runs.
        connect(button, &QToolButton::pressed, this, [this, id] { OnPress(id); });
        connect(button, &QToolButton::released, this, [this, id] { OnRelease(id); });
        connect(button, &QToolButton::clicked, this, [this, id] { OnClick(id); });
        m_Buttons[b.id] = button;
    }
    m_pSpeedLabel->setGeometry(25, 147, 60, 15);
    m_pSpeed->setGeometry(84, 149, 95, 15);
    m_pSpeed->setRange(PTZ_SPEED_MIN, PTZ_SPEED_MAX);
    // Set before the slider is connected, so m_Pad is not told and keeps the speed it was built
    // with; the tip is set by hand for the same reason.
    m_pSpeed->setValue(PTZ_SPEED_DEFAULT);
    m_pSpeed->setToolTip(QString::number(PTZ_SPEED_DEFAULT));
    connect(m_pSpeed, &QSlider::valueChanged, this, [this](int value) {
        m_Pad.SetSpeed(value);
        m_pSpeed->setToolTip(QString::number(value));
    });
    m_pSheet->TabCtrl()->SetMinTabWidth(kMinTabWidth);
    m_pSheet->addTab(m_pPresetPlace, QString());
    m_pSheet->addTab(m_pPatrolPlace, QString());
    m_Repeat.setSingleShot(true);
    // A coarse timer, Qt's default, may be off by some percent of the interval, which would make
    // the repeats uneven.
    m_Repeat.setTimerType(Qt::PreciseTimer);
    connect(&m_Repeat, &QTimer::timeout, this, &PtzCtrlDlg::Tick);
    // Focus going to another window (a modal box among them) ends a hold:
    // its release would never come here.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (!m_Pad.Holding())
            return;
        QWidget *top = window();
        if (!focus || !top || focus != top->windowHandle())
            EndHold();
    });
    m_Queries.setMaxThreadCount(2);
    ApplyLanguage();
    PlacePages();
}

PtzCtrlDlg::~PtzCtrlDlg()
{
    // A query on its way finds no one wanted it; those not started never run.
    m_nLatest = -1;
    m_Queries.clear();
    m_Queries.waitForDone();
    // Sends what a held button still needs while m_Pad and the sender exist.
    EndHold();
}

// m_Clock, when set, replaces the steady clock, which does not jump when the system time is
// changed. Press, Release, Tick and ArmTimer must share this one time base.
qint64 PtzCtrlDlg::Now() const
{
    if (m_Clock)
        return m_Clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QToolButton *PtzCtrlDlg::Button(int id) const
{
    auto it = m_Buttons.find(id);
    return it == m_Buttons.end() ? nullptr : it->second;
}

// ---- the selection ----------------------------------------------------------------------------------

void PtzCtrlDlg::CheckPtzCapability(const IpcDevInfo &camera)
{
    const int serial = ++m_nSerial;
    // m_nSerial is for this thread; m_nLatest is the atomic copy that workers read.
    m_nLatest = serial;
    m_bKnown = false;
    m_Capability = PtzCapability();
    // With no query needed the answer is known at once, but the pages are not told here;
    // SetServerId does that.
    if (!PtzQueryNeeded(camera)) {
        m_bKnown = true;
        return;
    }
    const IpcDevInfo row = camera;
    std::atomic<int> *latest = &m_nLatest;
    m_Queries.start([this, row, serial, latest] {
        // Another camera was selected while this waited for a thread.
        if (latest->load() != serial)
            return;
        // The qualified name is needed, because the member of the same name would hide the
        // function.
        const PtzCapability capability = clientcore::CheckPtzCapability(row);
        // The pad outlives its workers (its destructor waits for them); a
        // queued call to a pad that goes first is dropped by Qt.
        QMetaObject::invokeMethod(
            this, [this, serial, capability] { OnCapability(serial, capability); }, Qt::QueuedConnection);
    });
}

void PtzCtrlDlg::OnCapability(int serial, const PtzCapability &capability)
{
    // Catches an answer already queued when the selection changed. If query 4 answers after serial
    // 5 was given out, its result must not overwrite the state of camera 5's query.
    if (serial != m_nSerial)
        return;
    m_Capability = capability;
    m_bKnown = true;
    TellPages();
}

void PtzCtrlDlg::SetCameraId(int cameraId)
{
    Send(m_Pad.SetCameraId(cameraId));
}

void PtzCtrlDlg::SetServerId(int serverId, int quiet)
{
    Send(m_Pad.SetServerId(serverId));
    m_nQuiet = quiet;
    // Uses the camera id already in m_Pad, so SetCameraId has to come before this call.
    if (serverId < 1 || m_Pad.CameraId() < 1) {
        // No camera: any query on its way is of no one's concern.
        m_nLatest = ++m_nSerial;
        m_Capability = PtzCapability();
        m_bKnown = true;
    }
    // The pages follow the selection at once: no page acts on the camera
    // selected before while the answer is on its way.
    TellPages();
}

void PtzCtrlDlg::TellPages()
{
    if (!m_Pages.select)
        return;
    PtzPageTarget target;
    target.serverId = m_Pad.ServerId();
    target.cameraId = m_Pad.CameraId();
    target.quiet = m_nQuiet;
    // While known is false, ptz and ownModel hold just the reset defaults and not an answer.
    target.known = m_bKnown;
    target.ptz = m_Capability.ptz;
    target.ownModel = m_Capability.ownModel;
    m_Pages.select(target);
}

void PtzCtrlDlg::ResetToggles()
{
    m_Pad.ResetToggles();
}

// ---- the buttons --------------------------------------------------------------------------------------

void PtzCtrlDlg::Send(const std::vector<PtzCommand> &commands)
{
    for (const PtzCommand &c : commands) {
        // m_Sender takes precedence over the link. With neither set the commands are dropped,
        // though m_Pad has already moved on.
        if (m_Sender)
            m_Sender(c);
        else if (m_pLink)
            SendPtzCommand(*m_pLink, c);
    }
}

void PtzCtrlDlg::OnPress(int id)
{
    Send(m_Pad.Press(id, Now()));
    ArmTimer();
}

void PtzCtrlDlg::OnRelease(int id)
{
    Send(m_Pad.Release(id, Now()));
    ArmTimer();
}

void PtzCtrlDlg::OnClick(int id)
{
    // m_Reconnecting is asked for the auto scan button alone; other buttons pass false.
    const bool reconnecting = id == PTZ_AUTO_SCAN_ID && m_Reconnecting && m_Reconnecting();
    Send(m_Pad.Click(id, reconnecting));
    SetToggleTip(id);
}

// Callers such as hideEvent do not check for a hold first, so this has to bear being called when
// none is on.
void PtzCtrlDlg::EndHold()
{
    Send(m_Pad.EndHold());
    m_Repeat.stop();
}

void PtzCtrlDlg::Tick()
{
    Send(m_Pad.Tick(Now()));
    ArmTimer();
}

// Waits until m_Pad's next due time. Due at 1500 with the clock at 1380 gives 120 ms; with the
// clock at 1510 the result is -10, which is raised to 1 because a negative interval is not valid.
void PtzCtrlDlg::ArmTimer()
{
    if (!m_Pad.Holding()) {
        m_Repeat.stop();
        return;
    }
    const qint64 wait = m_Pad.NextDue() - Now();
    // A timer that fires early finds nothing due and waits again.
    m_Repeat.start(int(wait < 1 ? 1 : wait));
}

// Call it after Click, since it reads the new toggle state. Buttons other than the brush and the
// light keep their tip.
void PtzCtrlDlg::SetToggleTip(int id)
{
    QToolButton *button = Button(id);
    if (!button)
        return;
    const int on = m_Pad.ToggleState(id);
    if (id == PTZ_BRUSH_ID)
        button->setToolTip(on ? Text(L"900083", L"RainBrush On") : Text(L"900101", L"RainBrush Off"));
    else if (id == PTZ_LIGHT_ID)
        button->setToolTip(on ? Text(L"900084", L"Light On") : Text(L"900103", L"Light Off"));
}

// ---- a hold ended by the window -------------------------------------------------------------------------

void PtzCtrlDlg::hideEvent(QHideEvent *event)
{
    // A pad hidden while a button is down may get no release, so the hold ends here.
    EndHold();
    QWidget::hideEvent(event);
}

void PtzCtrlDlg::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *top = window();
    // The top window can change when the pad is given a new parent, so the filter moves along with
    // it on the next show. A pad that is its own window is not filtered.
    if (top != m_pWatchedWindow) {
        if (m_pWatchedWindow)
            m_pWatchedWindow->removeEventFilter(this);
        m_pWatchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
}

bool PtzCtrlDlg::eventFilter(QObject *watched, QEvent *event)
{
    // A modal box over the window, or the window put aside.
    if (watched == m_pWatchedWindow &&
        (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowDeactivate))
        EndHold();
    // The events are watched and not consumed, so the window still handles them.
    return QWidget::eventFilter(watched, event);
}

// ---- the sheet and the texts ------------------------------------------------------------------------------

void PtzCtrlDlg::SetPages(const PtzPages &pages)
{
    m_Pages = pages;
    QWidget *preset = pages.preset ? pages.preset : m_pPresetPlace;
    QWidget *patrol = pages.patrol ? pages.patrol : m_pPatrolPlace;
    // The titles are read before the tabs go, as the new tabs take them over.
    const QString presetTitle = m_pSheet->tabText(0), patrolTitle = m_pSheet->tabText(1);
    // removeTab does not delete the page, so a placeholder can be put back by a later call.
    while (m_pSheet->count())
        m_pSheet->removeTab(0);
    m_pSheet->addTab(preset, presetTitle);
    m_pSheet->addTab(patrol, patrolTitle);
    m_pSheet->setCurrentIndex(0);
}

void PtzCtrlDlg::PlacePages()
{
    const QToolButton *light = Button(PTZ_LIGHT_ID);
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A button at y 100 with
    // height 30 has bottom 129, so the sheet starts at 130 + 15 = 145.
    const int top = light->geometry().bottom() + 1 + kSheetGap;
    m_pSheet->setGeometry(0, top, width(), height() > top ? height() - top : 0);
}

// The patrol layout comes after the first pass over both tabs, so its page has been shown once by
// then.
void PtzCtrlDlg::LayoutPad()
{
    PlacePages();
    if (m_Pages.layoutPreset)
        m_Pages.layoutPreset();
    if (m_bPagesNotCreated) {
        // Both pages exist from here on, the preset tab in front.
        m_pSheet->setCurrentIndex(1);
        m_pSheet->setCurrentIndex(0);
        m_bPagesNotCreated = false;
    }
    if (m_Pages.layoutPatrol)
        m_Pages.layoutPatrol();
}

void PtzCtrlDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlacePages();
}

void PtzCtrlDlg::ApplyLanguage()
{
    for (const PtzPadButton &b : PtzPadButtons())
        Button(b.id)->setToolTip(Text(b.tipId, b.tipDefault));
    m_pSpeedLabel->setText(Text(L"900085", L"PTZ Speed:"));
    m_pSheet->SetPageTitle(0, Text(L"950003", L"Preset"));
    m_pSheet->SetPageTitle(1, Text(L"950004", L"Patrol"));
    // Empty during the constructor's own call, which comes before any SetPages.
    if (m_Pages.applyLanguage)
        m_Pages.applyLanguage();
    // Comes last and takes in nested children, so the widgets of the pages in the sheet get the
    // font as well.
    if (CLanguage::GetLangID() == KOREAN_LANGUAGE_ID) {
        const QFont &font = AppFont();
        for (QWidget *child : findChildren<QWidget *>())
            SetChildFontProc(child, &font);
    }
}

void PtzCtrlDlg::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The same colour as the ground of the button pictures, so they blend into the pad.
    p.fillRect(rect(), QColor(PTZ_PAD_RGB));
    QWidget::paintEvent(event);
}

} // namespace clientui
