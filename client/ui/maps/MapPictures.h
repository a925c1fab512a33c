// The pictures of the maps: a map file read by its content (BMP, PNG, JPEG,
// GIF's first frame) into a CDib, its size known and checked before a pixel
// is decoded, and our own drawings of the icons' pictures.
#ifndef CLIENTUI_MAPPICTURES_H
#define CLIENTUI_MAPPICTURES_H

#include <QByteArray>
#include <QString>

#include "CDib.h"

namespace clientui {

// 1 with the picture in dib, 0 (dib unchanged) when the file cannot be read,
// is no picture, or would decode to more than the limit; why says which.
int LoadMapPicture(const QString &path, CDib *dib, QString *why = nullptr);

// 1 when the bytes of a file decode to a map picture within the limit (the
// same checks as a load), else 0 and why.
int CheckMapPictureBytes(const QByteArray &bytes, QString *why = nullptr);

// The picture of an icon kind (0 server, 1 camera); empty for any other.
QImage MapIconPicture(int kind);

} // namespace clientui

#endif
