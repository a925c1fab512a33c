// The small name dialog ("New Group"): the name of a new group or favourite,
// the new name of one, or the name of a copied favourite. The name field
// refuses the apostrophe, holds at most 64 characters and 255 bytes of
// UTF-8 (what a name column holds), and OK is enabled exactly while it is
// not empty.
#ifndef CLIENTUI_CGROUPNAME_H
#define CLIENTUI_CGROUPNAME_H

#include <QDialog>
#include <QString>

class QPushButton;

namespace clientui {

class CEditName;

#define IDC_GROUP_NAME 1196
#define GROUP_NAME_CHARS 64
#define GROUP_NAME_BYTES 255

enum GroupNameMode {
    GROUP_NAME_NEW_GROUP = 0,
    GROUP_NAME_NEW_FAVORITES = 1,
    GROUP_NAME_RENAME_FAVORITES = 2,
    GROUP_NAME_SAVE_FAVORITES_AS = 3,
    GROUP_NAME_RENAME_GROUP = 4,
};

// The longest start of text that keeps to both limits (whole characters only).
QString LimitGroupName(const QString &text);

class CGroupName : public QDialog {
    Q_OBJECT

public:
    CGroupName(QWidget *parent, int mode);
    int Mode() const { return m_nMode; }
    // The name given (valid after OK).
    const QString &Name() const { return m_Name; }
    CEditName *Field() const { return m_pField; }
    QPushButton *OkButton() const { return m_pOk; }
    void OnOK();

private:
    void OnTextChanged(const QString &text);

    int m_nMode;
    QString m_Name;
    CEditName *m_pField;
    QPushButton *m_pOk;
    bool m_bLimiting = false;
};

} // namespace clientui

#endif
