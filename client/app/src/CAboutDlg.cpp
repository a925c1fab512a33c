/*
 * Builds the about box once, in its constructor: icon, version label, link and OK button stacked
 * in one layout. The widgets get the dialog as parent, so Qt deletes them with it. Translation
 * runs after they exist, and the version number is added last.
 */
#include "CAboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "CCVStatic.h"
#include "ClientIcons.h"
#include "UiCommon.h"
#include "VersionInfo.h"

namespace deskview {

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent)
{
    clientui::SetCtrlId(this, 100);
    setWindowTitle("About deskview");
    QVBoxLayout *layout = new QVBoxLayout(this);
    QLabel *icon = new QLabel(this);
    clientui::SetCtrlId(icon, IDC_ABOUT_ICON);
    icon->setPixmap(clientui::ClientIcon(452, 32));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel *version = clientui::MakeCtrl<QLabel>(this, IDC_ABOUT_VERSION, "Quillmark ORV Pro");
    layout->addWidget(version);
    clientui::CCVStatic *link = new clientui::CCVStatic(MAKER_WEB_ADDRESS, this);
    clientui::SetCtrlId(link, IDC_ABOUT_LINK);
    // The link is painted on the window's own background colour, so it blends into the dialog.
    QColor face = palette().color(QPalette::Window);
    link->SetBkColors(face, face);
    link->SetTextColors(QColor(0, 102, 255), QColor(0, 0, 255), QColor(85, 26, 139));
    link->SetLinkCursor(true);
    link->SetLink(true);
    layout->addWidget(link);
    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    clientui::TranslateWindow(this, L"ABOUT");
    // The number is appended to the label's translated text; added before TranslateWindow, it
    // would be lost wherever a translation replaces that text.
    std::string number;
    GetProgramVersion(number);
    version->setText(version->text() + " " + QString::fromStdString(number) + "-r2");
}

} // namespace deskview
