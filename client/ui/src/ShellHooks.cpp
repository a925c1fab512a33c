/*
 * Wraps the calls that reach outside the program's own windows: opening a URL, the file and folder
 * dialogs, and ending the event loop. Each first looks for a replacement function held in this
 * file and, if one is set, uses it instead of Qt. Passing an empty function to a setter brings the
 * Qt behaviour back.
 */
#include "ShellHooks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>

namespace clientui {

namespace {

// Set by tests on the window thread, read there.
std::function<bool(const QUrl &)> g_UrlOpener;
std::function<QString(bool, const QString &)> g_FileChooser;
std::function<void(int)> g_ProgramEnder;
std::function<QString(const QString &)> g_FolderChooser;

} // namespace

bool OpenUrl(const QUrl &url)
{
    if (g_UrlOpener)
        return g_UrlOpener(url);
    return QDesktopServices::openUrl(url);
}

void SetUrlOpener(std::function<bool(const QUrl &)> opener)
{
    g_UrlOpener = std::move(opener);
}

QString ChooseFile(QWidget *parent, bool save, const QString &filter, const QString &defaultSuffix)
{
    // The replacement gets neither the parent nor the default suffix, and its answer is returned
    // as it is.
    if (g_FileChooser)
        return g_FileChooser(save, filter);
    QFileDialog dialog(parent);
    dialog.setNameFilter(filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets a save name a file that does not exist yet; ExistingFile limits opening to one
    // that does.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // Qt adds the suffix only to a name typed without one: with "txt", "notes" becomes
    // "notes.txt".
    if (!defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(defaultSuffix);
    // An empty string is how callers learn that nothing was chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void SetFileChooser(std::function<QString(bool save, const QString &filter)> chooser)
{
    g_FileChooser = std::move(chooser);
}

QString ChooseFolder(QWidget *parent, const QString &title)
{
    if (g_FolderChooser)
        return g_FolderChooser(title);
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void SetFolderChooser(std::function<QString(const QString &title)> chooser)
{
    g_FolderChooser = std::move(chooser);
}

void RequestProgramEnd(int code)
{
    // QCoreApplication::exit only tells the event loop to leave, so code after this call still
    // runs.
    if (g_ProgramEnder)
        g_ProgramEnder(code);
    else
        QCoreApplication::exit(code);
}

void SetProgramEnder(std::function<void(int code)> ender)
{
    g_ProgramEnder = std::move(ender);
}

} // namespace clientui
