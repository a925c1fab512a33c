// The server program's icon (window, tray and about box), drawn here: the
// program ships no image files.
#ifndef SERVER_PROGRAM_ICON_H
#define SERVER_PROGRAM_ICON_H

#include <QIcon>

QIcon ProgramIcon();

#endif
