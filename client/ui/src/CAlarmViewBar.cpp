/*
 * Draws the title bar of the alarm screen and holds its seven buttons: six that pick how many
 * views are shown and one that toggles the automatic mode. Clicks go straight to the owning
 * monitor, and the bar keeps no mode of its own. The buttons are placed by LayoutButtons rather
 * than by a Qt layout.
 */
#include "CAlarmViewBar.h"

#include <QPainter>
#include <QPushButton>

#include "CMotionMonitor.h"
#include "ClientIcons.h"
#include "UiCommon.h"

namespace clientui {

namespace {

// The buttons in their order along the bar.
const int kButtonIds[7] = {1104, 1105, 1106, 1107, 1108, 1109, IDC_ALARM_AUTO};
// Runs parallel to the first six entries of kButtonIds and to kCountIcons, so the three must
// change together.
const int kCounts[6] = {1, 4, 6, 9, 13, 16};
// The toolbar's pane pictures of those counts.
const int kCountIcons[6] = {412, 414, 415, 416, 417, 418};

// The automatic mode's picture (bitmap 401): an "A" in a frame.
QPixmap AutoPicture()
{
    QPixmap pm(ALARM_BAR_BUTTON - 6, ALARM_BAR_BUTTON - 6);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 200, 200), 2));
    p.drawRoundedRect(QRectF(1, 1, pm.width() - 2, pm.height() - 2), 3, 3);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(pm.height() - 8);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, "A");
    return pm;
}

} // namespace

// Each row is one level lighter than the row above, from (58, 62, 72) in row 0 to (107, 111, 121)
// in row 49. paintEvent stretches the image over the whole bar.
QImage AlarmBarBackground()
{
    // A dark band that lightens towards its foot, kept apart from the
    // screen's own ground below it.
    QImage image(64, 50, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); y++) {
        const QColor c(58 + y, 62 + y, 72 + y);
        for (int x = 0; x < image.width(); x++)
            image.setPixelColor(x, y, c);
    }
    return image;
}

int CAlarmViewBar::CountOfButton(int id)
{
    // Relies on the ids 1104 to 1109 being consecutive: 1107 gives index 3 and so 9 views. Other
    // ids, the automatic button's among them, give 0.
    return id >= 1104 && id <= 1109 ? kCounts[id - 1104] : 0;
}

CAlarmViewBar::CAlarmViewBar(CMotionMonitor *owner)
    : QWidget(owner), m_pOwner(owner), m_Background(AlarmBarBackground())
{
    SetCtrlId(this, 378);
    m_Font.setFamily("MS Scans Serif");
    m_Font.setPointSize(25);
    for (int i = 0; i < 7; i++) {
        QPushButton *b = new QPushButton(this);
        SetCtrlId(b, unsigned(kButtonIds[i]));
        b->setFixedSize(ALARM_BAR_BUTTON, ALARM_BAR_BUTTON);
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(i < 6 ? QIcon(ClientIcon(kCountIcons[i], ALARM_BAR_BUTTON - 6)) : QIcon(AutoPicture()));
        b->setIconSize(QSize(ALARM_BAR_BUTTON - 6, ALARM_BAR_BUTTON - 6));
        const int id = kButtonIds[i];
        connect(b, &QPushButton::clicked, this, [this, id] {
            if (id == IDC_ALARM_AUTO)
                m_pOwner->ToggleAutomatic();
            else
                m_pOwner->SetViewCount(CountOfButton(id));
        });
        m_Buttons[i] = b;
    }
    ShowCountButtons(!m_pOwner->Screen().Automatic());
}

QPushButton *CAlarmViewBar::Button(int id) const
{
    for (int i = 0; i < 7; i++)
        if (kButtonIds[i] == id)
            return m_Buttons[i];
    return nullptr;
}

void CAlarmViewBar::ShowCountButtons(bool on)
{
    for (int i = 0; i < 6; i++)
        m_Buttons[i]->setVisible(on);
    // The automatic button stays visible, as it is the bar's way back to the count buttons.
    m_Buttons[6]->setVisible(true);
}

void CAlarmViewBar::LayoutButtons()
{
    const int right = width();
    // The buttons hang on the right edge, so this must run again whenever the width changes. In a
    // bar 800 wide they start at 480, 525 and so on up to 750.
    for (int i = 0; i < 7; i++)
        m_Buttons[i]->move(right - 320 + 45 * i, 10);
}

void CAlarmViewBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(rect(), m_Background);
    p.setFont(m_Font);
    p.setPen(QColor(ALARM_BAR_TITLE_RGB));
    const QFontMetrics m(m_Font);
    p.drawText(QPoint(10, 3 + m.ascent()), Prompt(L"110000", L"Alarm Screen"));
}

} // namespace clientui
