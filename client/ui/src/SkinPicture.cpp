#include "SkinPicture.h"

#include <QPainter>

#include "AppPaths.h"

namespace clientui {

namespace {

const int kCaption = 38;
const int kBorder = 3;
const QColor kTop(58, 110, 165);
const QColor kBottom(30, 68, 118);
const QColor kBorderColor(30, 68, 118);

int Mix(int a, int b, int y)
{
    return a + (b - a) * y / (kCaption - 1);
}

} // namespace

QColor SkinCaptionColor(int y)
{
    if (y < 0)
        y = 0;
    if (y >= kCaption)
        y = kCaption - 1;
    return QColor(Mix(kTop.red(), kBottom.red(), y), Mix(kTop.green(), kBottom.green(), y),
                  Mix(kTop.blue(), kBottom.blue(), y));
}

QImage MakeSkinPicture()
{
    QImage image(SKIN_WIDTH, SKIN_HEIGHT, QImage::Format_RGB32);
    image.fill(kBorderColor);
    // The caption band: every column alike, so stretching keeps each row's colour.
    for (int y = 0; y < kCaption; y++) {
        QRgb row = SkinCaptionColor(y).rgb();
        for (int x = 0; x < SKIN_WIDTH; x++)
            image.setPixel(x, y, row);
    }
    // The border pieces and the bottom corners: the band's dark end with a
    // lighter inner line.
    QPainter p(&image);
    p.setPen(QColor(90, 140, 190));
    p.drawLine(kBorder - 1, kCaption, kBorder - 1, SKIN_HEIGHT - kBorder);
    p.drawLine(SKIN_WIDTH - kBorder, kCaption, SKIN_WIDTH - kBorder, SKIN_HEIGHT - kBorder);
    p.drawLine(kBorder - 1, SKIN_HEIGHT - kBorder, SKIN_WIDTH - kBorder, SKIN_HEIGHT - kBorder);
    p.end();
    return image;
}

QString SkinPicturePath()
{
    return QString::fromStdString(GetProgramDirectory()) + "/" SKIN_FILE_NAME;
}

} // namespace clientui
