/*
 * Shows four image sliders for one camera and sends a command when a slider is released or the
 * default button is clicked. The camera and server ids must be set before LoadImageSettings, which
 * fills the sliders from the server's database. Each change passes MayChange first. The array
 * m_nPressed links the mouse press, the release and the refusal: it holds the position a slider
 * returns to.
 */
#include "ImageCfgDlg.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "CCVStatic.h"
#include "CClientContext.h"
#include "CMainFrame.h"
#include "CMySliderControl.h"
#include "ImageSettings.h"
#include "UiCommon.h"
#include "UserRights.h"

using namespace clientcore;

namespace clientui {

namespace {

struct SliderPlace {
    unsigned slider;
    unsigned label;
    const char *text;
    int y;
};
// The index in this table is the slider number used throughout the panel and passed to
// CImagePanelCommands, so the rows cannot be reordered on their own.
const SliderPlace kSliders[IMAGE_SLIDERS] = {
    {1192, 1188, "Brightness:", 30},
    {1193, 1191, "Contrast:", 65},
    {1194, 948, "Saturation:", 100},
    {1195, 949, "Sharpness:", 135},
};

} // namespace

ImageCfgDlg::ImageCfgDlg(CMainFrame &frame, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_pDefault(new QPushButton(this))
{
    SetCtrlId(this, IDD_IMAGE_PANEL);
    resize(IMAGE_PANEL_WIDTH, IMAGE_PANEL_HEIGHT);
    for (int i = 0; i < IMAGE_SLIDERS; i++) {
        const SliderPlace &p = kSliders[i];
        CCVStatic *label = new CCVStatic(QString::fromUtf8(p.text), this);
        SetCtrlId(label, p.label);
        label->setGeometry(25, p.y, 76, 15);
        label->SetBkColors(QColor(IMAGE_PANEL_RGB), QColor(IMAGE_PANEL_RGB));
        m_pLabel[i] = label;

        CMySliderControl *slider = new CMySliderControl(Qt::Horizontal, this);
        SetCtrlId(slider, p.slider);
        slider->setGeometry(101, p.y, 95, 15);
        slider->setRange(0, PTZ_IMAGE_MAX);
        slider->setValue(PTZ_IMAGE_DEFAULT);
        slider->setToolTip(QString::number(PTZ_IMAGE_DEFAULT));
        slider->SetThumbColors(QColor(153, 190, 240), QColor(67, 126, 190));
        slider->ResetBackground(true);
        // Lets the panel see a mouse press before the slider handles it.
        slider->installEventFilter(this);
        connect(slider, &QSlider::valueChanged, slider,
                [slider](int value) { slider->setToolTip(QString::number(value)); });
        // Qt emits this when a drag ends and not on setValue, so positions set by code send no
        // command.
        connect(slider, &QSlider::sliderReleased, this, [this, i] { OnSliderReleased(i); });
        m_pSlider[i] = slider;
        m_nPressed[i] = PTZ_IMAGE_DEFAULT;
    }
    SetCtrlId(m_pDefault, IDC_IMAGE_DEFAULT);
    m_pDefault->setGeometry(49, 165, 120, 32);
    m_pDefault->setFocusPolicy(Qt::NoFocus);
    connect(m_pDefault, &QPushButton::clicked, this, &ImageCfgDlg::OnDefault);
    ApplyLanguage();
}

void ImageCfgDlg::ApplyLanguage()
{
    for (int i = 0; i < IMAGE_SLIDERS; i++)
        m_pLabel[i]->setText(QString::fromUtf8(kSliders[i].text));
    m_pDefault->setText(QStringLiteral("Default"));
    TranslateWindow(this, L"PTZBCSDLG");
}

// Also resets the positions for a refusal, which would otherwise belong to the camera shown
// before.
void ImageCfgDlg::LoadImageSettings()
{
    if (m_nIpcID <= 0)
        return;
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nNvrID, 0);
    if (!db)
        return;
    int values[IMAGE_SLIDERS];
    ReadImageSettings(*db, m_nIpcID, values);
    for (int i = 0; i < IMAGE_SLIDERS; i++) {
        m_pSlider[i]->setValue(values[i]);
        m_nPressed[i] = values[i];
        m_pSlider[i]->update();
    }
}

// The database object is needed to read the account's rights, so without it no check is made and
// no message appears. Callers must tell 0 from -1, as only -1 means that the user was refused.
int ImageCfgDlg::MayChange()
{
    CServerDatabases::Handle db = m_Frame.GetServerDB(m_nNvrID, 0);
    if (!db)
        return 0;
    if (!CheckCmsUserRight(this) || !CheckUserRight(ServerAccountAuthority(m_Frame.LocalDB(), *db, m_nNvrID), this))
        return -1;
    return 1;
}

void ImageCfgDlg::OnSliderReleased(int slider)
{
    const int position = m_pSlider[slider]->value();
    const int may = MayChange();
    if (may < 0) {
        // With a press at 10 and a release at 20, a refusal moves the slider back to 10.
        m_pSlider[slider]->setValue(m_nPressed[slider]);
        return;
    }
    if (may == 0)
        return;
    CImagePanelCommands panel;
    panel.SetCameraId(m_nIpcID);
    panel.SetServerId(m_nNvrID);
    // A send the link cannot make is not reported.
    SendPtzCommand(m_Frame.Link(), panel.SliderReleased(slider, position, true));
    // The value just sent becomes the one a later refusal returns to.
    m_nPressed[slider] = position;
}

// A refusal leaves the sliders alone. Without a database object they still move to their defaults,
// and Reset is told that it may not send.
void ImageCfgDlg::OnDefault()
{
    const int may = MayChange();
    if (may < 0)
        return;
    CImagePanelCommands panel;
    panel.SetCameraId(m_nIpcID);
    panel.SetServerId(m_nNvrID);
    int positions[IMAGE_SLIDERS];
    const PtzCommand command = panel.Reset(positions, may > 0);
    for (int i = 0; i < IMAGE_SLIDERS; i++) {
        m_pSlider[i]->setValue(positions[i]);
        m_nPressed[i] = positions[i];
    }
    // A negative action means there is nothing to send.
    if (command.action >= 0)
        SendPtzCommand(m_Frame.Link(), command);
}

// The event is only observed: the base class returns false, so the slider still gets its click.
bool ImageCfgDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Before the slider jumps to the click: the position a refusal goes back to.
    if (event->type() == QEvent::MouseButtonPress)
        for (int i = 0; i < IMAGE_SLIDERS; i++)
            if (watched == m_pSlider[i] && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                m_nPressed[i] = m_pSlider[i]->value();
    return QWidget::eventFilter(watched, event);
}

void ImageCfgDlg::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The same colour as the label backgrounds, so the labels blend into the panel.
    p.fillRect(rect(), QColor(IMAGE_PANEL_RGB));
    QWidget::paintEvent(event);
}

void RunImageSetting(CMainFrame &frame, int serverId, int ipcId, QWidget *parent)
{
    QDialog window(parent);
    window.setWindowTitle(Prompt(L"950002", L"Image Configuration"));
    QVBoxLayout *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    ImageCfgDlg *panel = new ImageCfgDlg(frame, &window);
    panel->setFixedSize(IMAGE_PANEL_WIDTH, IMAGE_PANEL_HEIGHT);
    layout->addWidget(panel);
    // Both ids come before the load, which does nothing while the camera id is 0. The window owns
    // the panel and destroys it on return.
    panel->SetIpcId(ipcId);
    panel->SetNvrId(serverId);
    panel->LoadImageSettings();
    window.exec();
}

} // namespace clientui
