// What leaves the program for the desktop: opening an address in the user's
// browser or mail program, and the file dialogs. Tests put their own in.
#ifndef CLIENTUI_SHELLHOOKS_H
#define CLIENTUI_SHELLHOOKS_H

#include <functional>

#include <QString>
#include <QUrl>

class QWidget;

namespace clientui {

// The desktop's handler (QDesktopServices::openUrl) unless a test set one;
// true when the address was handed over.
bool OpenUrl(const QUrl &url);
void SetUrlOpener(std::function<bool(const QUrl &)> opener);

// A file dialog: save asks before overwriting. filter in the dialog's form
// ("Audio Files (*.wav)"); the chosen path, empty when cancelled.
QString ChooseFile(QWidget *parent, bool save, const QString &filter, const QString &defaultSuffix);
void SetFileChooser(std::function<QString(bool save, const QString &filter)> chooser);

// A folder browser titled title (file-system folders only, an edit box):
// the chosen folder, empty when cancelled.
QString ChooseFolder(QWidget *parent, const QString &title);
void SetFolderChooser(std::function<QString(const QString &title)> chooser);

// Ends the program in order with the code (the reboot answer of the local
// settings): the main frame's close sequence once it exists, else the end of
// the event loops. Never an exit under running threads.
void RequestProgramEnd(int code);
void SetProgramEnder(std::function<void(int code)> ender);

} // namespace clientui

#endif
