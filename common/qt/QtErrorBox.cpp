/*
 * Hooks a modal Qt message box into the error reporting of ErrorBox.h.
 */
#include "QtErrorBox.h"

#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

static void ShowBox(const char *title, const char *text)
{
    // The cast gives null for a null app too, so app->thread() is reached only with a
    // QApplication.
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QApplication *>(app) || QThread::currentThread() != app->thread())
        return;
    QMessageBox::critical(nullptr, QString::fromUtf8(title), QString::fromUtf8(text), QMessageBox::Ok);
}

void InstallQtErrorBox()
{
    SetErrorBoxShower(ShowBox);
}
