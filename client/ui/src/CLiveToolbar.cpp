/*
 * Turns button presses into calls on the owning live pane and keeps the button pictures in step
 * with m_State. A press runs through Trigger to a handler, which acts on the pane and, where a
 * button has an on and an off look, updates m_State and calls UpdateButtonImages. The pane reports
 * its own changes back through setters such as SetListening. Talk and relay first ask the camera
 * for its model, so their work finishes later, in callbacks. The SIP settings are file-wide and
 * serve all toolbars.
 */
#include "CLiveToolbar.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QPointer>

#include "CClientContext.h"
#include "CLiveDlg.h"
#include "CLiveViewDlg.h"
#include "CQmSipClientManager.h"
#include "CVideoTile.h"
#include "CameraHttp.h"
#include "ClientDebugPrint.h"
#include "DBRecords.h"
#include "LiveToolbarPictures.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// Shared by all toolbars: a change through SetCameraSipPort or SetSipClient applies to the next
// call from whichever pane makes it.
int g_nCameraSipPort = LIVE_CAMERA_SIP_PORT;
int g_nSipClientId = 0;
int g_nSipLocalPort = 5060;

// Gives null while no client manager exists; EndTalkHere and Talk both test for that before using
// the result.
voiplink::CQmSipClient *SipClient()
{
    voiplink::CQmSipClientManager *manager = voiplink::CQmSipClientManager::pInstance;
    return manager ? manager->GetClient(g_nSipClientId, g_nSipLocalPort) : nullptr;
}

CClientContext *Context()
{
    return CClientContext::Get();
}

} // namespace

void CLiveToolbar::SetCameraSipPort(int port)
{
    g_nCameraSipPort = port;
}

void CLiveToolbar::SetSipClient(int clientId, int localPort)
{
    g_nSipClientId = clientId;
    g_nSipLocalPort = localPort;
}

CLiveToolbar::CLiveToolbar(QWidget *parent) : QToolBar(parent)
{
    setFloatable(false);
    setMovable(false);
    setIconSize(QSize(LIVE_TOOLBAR_GLYPH, LIVE_TOOLBAR_GLYPH));
    setContentsMargins(0, 0, 0, 0);
    setFixedSize(LIVE_TOOLBAR_WIDTH, LIVE_TOOLBAR_HEIGHT);
    setStyleSheet("QToolBar { background: rgb(42, 44, 46); border: 0px; spacing: 0px; padding: 0px; }"
                  "QToolButton { border: 0px; padding: 2px; margin: 0px; }"
                  "QToolButton:hover { background: rgb(70, 72, 76); }");
    SetCtrlId(this, 163);
    // The lambda copies the command by value, so each button keeps its own number after the loop.
    // m_Actions has to be filled before UpdateButtonImages runs, because that method dereferences
    // an entry for each button.
    for (int command : kLiveToolbarCommands) {
        QAction *a = addAction(QString());
        SetCtrlId(a, (unsigned)command);
        m_Actions[command] = a;
        connect(a, &QAction::triggered, this, [this, command] { Trigger(command); });
    }
    UpdateButtonImages();
}

CLiveToolbar::~CLiveToolbar()
{
    // Does nothing when HangUp or ResetState has already ended the call and cleared the flag.
    if (m_State.talk)
        EndTalkHere();
}

QAction *CLiveToolbar::Action(int command) const
{
    auto found = m_Actions.find(command);
    return found == m_Actions.end() ? nullptr : found->second;
}

void CLiveToolbar::Trigger(int command)
{
    switch (command) {
    case TB_RECORD: OnRecord(); break;
    case TB_LISTEN: OnToolbarLiveAudio(); break;
    case TB_SNAPSHOT: OnSnapshot(); break;
    case TB_PLAY: OnPlay(); break;
    case TB_STOP: OnStop(); break;
    case TB_ZOOM: OnDigitalZoom(); break;
    case TB_FULLSCREEN: OnFullScreen(); break;
    case TB_TALK: OnTalk(); break;
    case TB_RELAY: OnRelay(); break;
    default: break;
    }
}

// The whole of m_State selects one strip that holds the pictures of all nine buttons, so a change
// to one flag means recutting each icon. Button b takes the square starting at b times
// LIVE_TOOLBAR_GLYPH: the third button, b = 2, starts two glyphs from the left.
void CLiveToolbar::UpdateButtonImages()
{
    m_nBitmap = LiveToolbarBitmap(LiveToolbarStateNumber(m_State));
    const QImage strip = LiveToolbarStrip(m_nBitmap);
    for (int b = 0; b < 9; b++) {
        const int command = kLiveToolbarCommands[b];
        QAction *a = m_Actions[command];
        a->setIcon(QIcon(QPixmap::fromImage(strip.copy(b * LIVE_TOOLBAR_GLYPH, 0, LIVE_TOOLBAR_GLYPH,
                                                        LIVE_TOOLBAR_GLYPH))));
        const TipText tip = LiveToolbarTip(command, m_State.recording);
        a->setToolTip(Prompt(tip.key.c_str(), tip.def.c_str()).left(80));
    }
    update();
}

// With needsVideo false a stopped pane still passes, as long as a camera is attached; with true
// the pane must also be playing.
bool CLiveToolbar::CanAct(bool needsVideo) const
{
    return m_pPane && m_pPane->HasCamera() && (!needsVideo || !m_pPane->stopped);
}

// The flag turns on only after StartRecord returns 0, so a refused recording leaves the button in
// its off state.
void CLiveToolbar::OnRecord()
{
    if (!CanAct(false))
        return;
    m_pPane->SelectSelf();
    if (m_State.recording) {
        m_pPane->StopRecord();
        m_State.recording = false;
    } else if (m_pPane->StartRecord() == 0) {
        m_State.recording = true;
    }
    UpdateButtonImages();
}

void CLiveToolbar::SetRecordingState(bool on)
{
    m_State.recording = on;
    UpdateButtonImages();
}

void CLiveToolbar::OnToolbarLiveAudio()
{
    if (!m_pPane)
        return;
    NvrChannelRow row = {};
    const bool haveRow = m_pPane->Owner()->ChannelRow(m_pPane->channelId, &row);
    // Mute-all is lifted before the pane is checked, so this happens even when the pane has no
    // running camera.
    if (CClientContext *c = Context())
        c->bMuteAll = 0;
    if (CanAct(true)) {
        m_pPane->SelectSelf();
        // Either source counts as listening. If the button is off but the stored row has MAudio
        // set, the press turns the sound off rather than on.
        if (m_State.listening || (haveRow && row.MAudio)) {
            ClientDebugPrint(1, "********************************* CLiveToolbar::OnToolbarLiveAudio  Stop  Audio "
                                "**************************");
            m_State.listening = false;
            m_pPane->AudioOff();
        } else {
            ClientDebugPrint(1, "******************************** CLiveToolbar::OnToolbarLiveAudio  Open  Audio "
                                "*********************** ");
            m_pPane->AudioOn();
            m_State.listening = true;
        }
    }
    UpdateButtonImages();
}

void CLiveToolbar::OnSnapshot()
{
    if (!CanAct(false))
        return;
    m_pPane->SelectSelf();
    m_pPane->Snapshot();
}

void CLiveToolbar::OnPlay()
{
    if (!CanAct(false))
        return;
    m_pPane->SelectSelf();
    if (m_pPane->stopped)
        m_pPane->StartVideo();
}

void CLiveToolbar::OnStop()
{
    if (!CanAct(false))
        return;
    m_pPane->SelectSelf();
    if (!m_pPane->stopped)
        m_pPane->StopVideo();
    // Repaints the tile even if the video was already stopped.
    m_pPane->Tile()->update();
}

void CLiveToolbar::OnDigitalZoom()
{
    CClientContext *c = Context();
    // Zoom is refused while the carousel runs; a stopped pane may still switch it.
    if ((c && c->bCarouselRunning) || !CanAct(false))
        return;
    m_pPane->SelectSelf();
    m_pPane->setFocus();
    m_State.zoom = !m_State.zoom;
    m_pPane->SetDigitalZoom(m_State.zoom);
    // The factor lives in the client context, not in the pane, so it goes back to 1.0 here or the
    // next zoom would start from the old magnification.
    if (!m_State.zoom && c)
        c->dZoomFactor = 1.0;
    UpdateButtonImages();
}

void CLiveToolbar::OnFullScreen()
{
    if (!m_pPane)
        return;
    m_pPane->ToggleFullScreen();
}

// Runs the action only for a playing camera that has a nonzero MIPCType and whose model passes
// IsOwnMakerModel. The caller gets no result: the action may run later, or not at all.
void CLiveToolbar::WithOwnCamera(std::function<void(const IpcDevInfo &)> then)
{
    if (!CanAct(true))
        return;
    CLiveDlg *page = m_pPane->Owner();
    page->SelectPane(m_pPane);
    IpcDevInfo row = {};
    if (!page->CameraRow(m_pPane->channelId, &row))
        return;
    if (row.MIPCType == 0) {
        ShowPromptBox(window(), L"940110", L"RTSP devices can't support Sip Talk!", nullptr, nullptr, BOX_OK);
        return;
    }
    // The model is the camera's answer: asked off the UI thread, acted on back on it.
    QPointer<CLiveToolbar> self(this);
    page->RunCameraQuery([row] { return QueryCameraModel(row) ; },
                         [self, row, then](const std::string &model) {
                             // While the query ran the toolbar may have been destroyed or the
                             // video stopped, so both are checked again. This also covers the raw
                             // this pointer held by the callers' lambdas.
                             if (!self || !self->CanAct(true))
                                 return;
                             if (!IsOwnMakerModel(model)) {
                                 ShowPromptBox(self->window(), L"940111", L"Only for Qm camera!", nullptr, nullptr,
                                               BOX_OK);
                                 return;
                             }
                             then(row);
                         });
}

// The call is cancelled only if Release confirms that this toolbar held the line, so a toolbar
// that lost it does not cut off another pane's call. The flag is cleared in either case.
void CLiveToolbar::EndTalkHere()
{
    if (m_pPane && m_pPane->Owner()->TalkLine().Release(this))
        if (voiplink::CQmSipClient *client = SipClient())
            client->CancelACall();
    m_State.talk = false;
}

void CLiveToolbar::OnTalk()
{
    WithOwnCamera([this](const IpcDevInfo &row) { Talk(row); });
}

void CLiveToolbar::Talk(const IpcDevInfo &row)
{
    voiplink::CQmSipClient *client = SipClient();
    if (!client)
        return;
    if (m_State.talk) {
        EndTalkHere();
    } else {
        // One call per client: another pane's call ends and its button follows.
        client->CancelACall();
        if (client->MakeACall("065", row.MIPCIP, g_nCameraSipPort) == 0) {
            m_State.talk = true;
            // The line is taken only once the new call is accepted. The previous toolbar's call
            // was cancelled above, so clearing its flag and redrawing it is enough.
            const void *previous = m_pPane->Owner()->TalkLine().Take(this);
            if (previous) {
                CLiveToolbar *other = const_cast<CLiveToolbar *>(static_cast<const CLiveToolbar *>(previous));
                other->m_State.talk = false;
                other->UpdateButtonImages();
            }
        }
    }
    UpdateButtonImages();
}

void CLiveToolbar::OnRelay()
{
    WithOwnCamera([this](const IpcDevInfo &row) {
        // The button follows the camera: it turns only when the camera took the change.
        const bool want = !m_State.relay;
        QPointer<CLiveToolbar> self(this);
        // A second query follows the model check. RunCameraQuery hands back a string, so success
        // travels as "1" and failure as an empty string. The clientcore qualifier is needed
        // because the plain name would find this class's own SetRelayState.
        m_pPane->Owner()->RunCameraQuery(
            [row, want] { return std::string(clientcore::SetRelayState(row, want ? 1 : 0) == 0 ? "1" : ""); },
            [self, want](const std::string &taken) {
                if (!self)
                    return;
                if (!taken.empty())
                    self->m_State.relay = want;
                self->UpdateButtonImages();
            });
    });
}

void CLiveToolbar::ResetState()
{
    // The call must end before m_State is replaced, since the fresh state no longer records that
    // one is running.
    if (m_State.talk)
        EndTalkHere();
    m_State = LiveToolbarState();
    if (m_pPane)
        m_pPane->SetDigitalZoom(false);
    if (CClientContext *c = Context())
        c->dZoomFactor = 1.0;
    UpdateButtonImages();
}

void CLiveToolbar::SyncAudioState()
{
    CClientContext *c = Context();
    if (!m_pPane || !m_pPane->HasCamera() || m_pPane->stopped || !c)
        return;
    // Mute-all wins over mute-other. With neither set the flag stays as it was; under mute-other
    // it follows the pane, so Muted() false shows as listening.
    if (c->bMuteAll)
        m_State.listening = false;
    else if (c->bMuteOther)
        m_State.listening = !m_pPane->Muted();
    UpdateButtonImages();
}

void CLiveToolbar::SetListening(bool on)
{
    m_State.listening = on;
    UpdateButtonImages();
}

void CLiveToolbar::SetZoomState(bool on)
{
    // An unchanged value returns early, which saves recutting the icons.
    if (m_State.zoom == on)
        return;
    m_State.zoom = on;
    UpdateButtonImages();
}

void CLiveToolbar::HangUp()
{
    if (m_State.talk)
        EndTalkHere();
    UpdateButtonImages();
}

// Values other than 0 and 1 leave the flag as it was.
void CLiveToolbar::SetRelayState(int value)
{
    if (value == 0)
        m_State.relay = true;
    else if (value == 1)
        m_State.relay = false;
    UpdateButtonImages();
}

} // namespace clientui
