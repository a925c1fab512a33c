/*
 * Builds the whole about box in its constructor: the icon, the program name, a link and an OK
 * button go into one column and get numeric language ids. CLanguage then translates the dialog,
 * and only after that is the version added to the name.
 */
#include "CAboutDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "CLanguage.h"
#include "ProgramIcon.h"
#include "ServerSettings.h"
#include "VersionInfo.h"

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent)
{
    setProperty(CLANGUAGE_ID_PROPERTY, 100u);
    setWindowTitle("About deskhub");
    setWindowIcon(ProgramIcon());
    QVBoxLayout *layout = new QVBoxLayout(this);
    QLabel *icon = new QLabel(this);
    icon->setProperty(CLANGUAGE_ID_PROPERTY, 1013u);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel *version = new QLabel("deskhub", this);
    version->setProperty(CLANGUAGE_ID_PROPERTY, 1003u);
    layout->addWidget(version);
    // The address is escaped because it lands in both the href and the visible text, where a quote
    // or ampersand could break the anchor.
    QString site = QString::fromStdString(GetServerSettings().websiteUrl);
    QLabel *link = new QLabel(QString("<a href=\"%1\">%1</a>").arg(site.toHtmlEscaped()), this);
    link->setProperty(CLANGUAGE_ID_PROPERTY, 1005u);
    link->setOpenExternalLinks(true);
    layout->addWidget(link);
    QPushButton *ok = new QPushButton("OK", this);
    ok->setProperty(CLANGUAGE_ID_PROPERTY, 1006u);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok);
    CLanguage::TranslateDialog(this, L"ABOUTDLG");
    std::string v;
    GetProgramVersion(v);
    // Reads the label back so that the text left by TranslateDialog is kept: "deskhub" with
    // version 1.2 gives "deskhub 1.2-r2".
    version->setText(QString("%1 %2%3").arg(version->text(), QString::fromStdString(v), "-r2"));
}
