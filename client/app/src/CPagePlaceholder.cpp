#include "CPagePlaceholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ClientDebugPrint.h"

namespace deskview {

CPagePlaceholder::CPagePlaceholder(const QString &what, const QString &broughtBy, QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *layout = new QVBoxLayout(this);
    QLabel *text = new QLabel(QString("%1: not in this version (%2).").arg(what, broughtBy), this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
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
