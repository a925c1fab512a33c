// The about box: program name, version, and the maker's web site.
#ifndef CABOUTDLG_H
#define CABOUTDLG_H

#include <QDialog>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget *parent);
};

#endif
