// The about box ("ABOUT"): the program's icon, its name and version, and a
// link to the maker's web address.
#ifndef DESKVIEW_CABOUTDLG_H
#define DESKVIEW_CABOUTDLG_H

#include <QDialog>

namespace deskview {

// The maker's web address of the about box and of Online Help's feedback page.
#define MAKER_WEB_ADDRESS "https://www.quillmark.example/"
#define FEEDBACK_WEB_ADDRESS "https://www.quillmark.example/feedback"

enum AboutDlgIds { IDC_ABOUT_LINK = 1004, IDC_ABOUT_VERSION = 1142, IDC_ABOUT_ICON = 1214 };

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget *parent = nullptr);
};

} // namespace deskview

#endif
