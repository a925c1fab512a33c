// The Playback tree's 20 x 20 icons, our own drawings keyed by their indexes
// (0 server, 1 camera, 2 camera of a lost stream, 3 camera in alarm, 4 camera
// switched off, 5 server off line, 6 server switched off, 7 group, 10 local
// files, 11 backup, 12 backup span); other indexes give an empty picture.
#ifndef CLIENTUI_PLAYBACKTREEICONS_H
#define CLIENTUI_PLAYBACKTREEICONS_H

#include <QPixmap>

namespace clientui {

QPixmap PlaybackTreeIcon(int index);

} // namespace clientui

#endif
