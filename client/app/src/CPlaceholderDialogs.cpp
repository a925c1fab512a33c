/*
 * Builds a dialog of one text line and an OK button, and logs the title as soon as it is
 * constructed.
 */
#include "CPlaceholderDialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ClientDebugPrint.h"

namespace deskview {

CPlaceholderDialog::CPlaceholderDialog(const QString &title, const QString &broughtBy, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString("%1: not in this version (%2).").arg(title, broughtBy), this));
    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK closes the dialog through accept(), so exec() returns QDialog::Accepted when the button
    // is used.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    clientcore::ClientDebugPrint(1, "placeholder dialog: %s", title.toUtf8().constData());
}

} // namespace deskview
