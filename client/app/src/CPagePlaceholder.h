// A page or dialog of the main window that later work brings: it shows what
// it stands for and which work brings it, and records every call the frame
// and the view make on it ("PositionControls", "NotifyDeviceChange 5 7"), so
// the frame's routing is tested before the page exists.
#ifndef DESKVIEW_CPAGEPLACEHOLDER_H
#define DESKVIEW_CPAGEPLACEHOLDER_H

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace deskview {

class CPagePlaceholder : public QWidget {
    Q_OBJECT

public:
    CPagePlaceholder(const QString &what, const QString &broughtBy, QWidget *parent = nullptr);

    // Every call so far, oldest first; Take empties the list.
    const QStringList &Calls() const { return m_Calls; }
    QStringList Take();
    int Count(const QString &call) const { return m_Calls.count(call); }

protected:
    // A page that is built takes the place of the text.
    void ShowInstead(QWidget *page);
    void Record(const QString &call);
    void Record(const char *name, int a) { Record(QString("%1 %2").arg(name).arg(a)); }
    void Record(const char *name, int a, int b) { Record(QString("%1 %2 %3").arg(name).arg(a).arg(b)); }

private:
    QLabel *m_pText = nullptr;
    QStringList m_Calls;
};

} // namespace deskview

#endif
