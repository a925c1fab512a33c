// The skin picture of the client's frame, "delete.png" in the program's
// folder: our own drawing of the caption band (a vertical blue gradient),
// the borders and the corners, laid out as the frame cuts it (caption ends 50
// pixels wide, the middle from x 50, corners 38 x 38 at the bottom).
#ifndef CLIENTUI_SKINPICTURE_H
#define CLIENTUI_SKINPICTURE_H

#include <QColor>
#include <QImage>
#include <QString>

namespace clientui {

#define SKIN_FILE_NAME "delete.png"
#define SKIN_WIDTH 200
#define SKIN_HEIGHT 120

// The picture itself (the build writes it into the program's folder).
QImage MakeSkinPicture();
// The colour of caption row y (0 to 37) of the picture.
QColor SkinCaptionColor(int y);
// "<program folder>/delete.png".
QString SkinPicturePath();

} // namespace clientui

#endif
