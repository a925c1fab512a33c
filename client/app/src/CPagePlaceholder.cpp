/*
 * Shows a centred notice, keeps the calls that derived classes record on it, and lets them put a
 * real page in the notice's place.
 */
#include "CPagePlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ClientDebugPrint.h"

namespace deskview {

CPagePlaceholder::CPagePlaceholder(const QString &what, const QString &broughtBy, QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *layout = new QVBoxLayout(this);
    m_pText = new QLabel(QString("%1: not in this version (%2).").arg(what, broughtBy), this);
    m_pText->setAlignment(Qt::AlignCenter);
    m_pText->setWordWrap(true);
    layout->addWidget(m_pText);
}

void CPagePlaceholder::ShowInstead(QWidget *page)
{
    m_pText->hide();
    // The margins go to zero so the page fills the whole widget; addWidget also makes it a child
    // of this one.
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->addWidget(page);
}

QStringList CPagePlaceholder::Take()
{
    QStringList calls;
    calls.swap(m_Calls);
    return calls;
}

void CPagePlaceholder::Record(const QString &call)
{
    m_Calls.append(call);
    clientcore::ClientDebugPrint(1, "placeholder %s: %s", metaObject()->className(), call.toUtf8().constData());
}

} // namespace deskview
