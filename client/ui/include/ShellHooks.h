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

} // namespace clientui

#endif
