// The "Edit Map" dialog: the user chooses a picture file; OK stores it as
// the shown map's picture, a server map's in that server's qmmap, a group
// map's as its file in the map folder.
//
// Nothing changes before the file's bytes are known to decode to a picture
// the canvas can hold and, for a server map, to fit what the server takes.
// The bytes are stored as they are; the cache follows only a stored picture.
// UI thread only.
#ifndef CLIENTUI_CMAPEDITDLG_H
#define CLIENTUI_CMAPEDITDLG_H

#include <QDialog>

class QLineEdit;

namespace clientui {

class CMapViewDlg;

#define IDD_EDIT_MAP 191
#define IDC_MAP_PATH_LABEL 1054
#define IDC_MAP_PATH 1055
#define IDC_MAP_BROWSE 1056

class CMapEditDlg : public QDialog {
    Q_OBJECT

public:
    explicit CMapEditDlg(CMapViewDlg *viewer);

    void ApplyLanguage();
    // Chooses the file and checks its size.
    void OnBrowse();
    // Stores the picture: accepted when stored (or nothing to store); the
    // dialog stays on a refusal or a failure, after its message.
    void OnOK();
    QString Path() const;

protected:
    void accept() override { OnOK(); }
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool StoreServerMap(const QString &path, const QByteArray &bytes);
    bool StoreGroupMap(const QByteArray &bytes);
    void Refuse(const QString &text, const char *textId);

    CMapViewDlg *m_pMapViewDlg;
    QLineEdit *m_PathEdit;
};

} // namespace clientui

#endif
