// The live screens and the alarm screen on other monitors until their
// windows come: a dark window that names its role, placed by the relayout
// like the real ones.
#ifndef DESKVIEW_CEXTRASCREENSTANDIN_H
#define DESKVIEW_CEXTRASCREENSTANDIN_H

#include <QLabel>
#include <QVBoxLayout>

#include "ExtraScreens.h"

namespace deskview {

class CExtraScreenStandIn : public clientui::CExtraScreenWindow {
public:
    explicit CExtraScreenStandIn(const QString &role)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setStyleSheet("background-color: rgb(27, 28, 32); color: rgb(200, 200, 200);");
        QVBoxLayout *rows = new QVBoxLayout(this);
        QLabel *label = new QLabel(role + ": not built yet", this);
        label->setAlignment(Qt::AlignCenter);
        rows->addWidget(label);
    }
    void Placed(bool) override {}
};

} // namespace deskview

#endif
