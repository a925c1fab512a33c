// An edit box that takes only some characters and clears (or bounds) its text
// when other text gets in by any way: typed, pasted, dropped.
#ifndef CLIENTUI_CVEDIT_H
#define CLIENTUI_CVEDIT_H

#include <QLineEdit>

#include "ControlRules.h"

namespace clientui {

class CVEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CVEdit(QWidget *parent = nullptr);
    // Ignored for a length below 1; flags are the VEDIT_ values.
    void SetInputLimit(int maxLength, int flags);
    void SetMaxValue(int value) { m_nMaxValue = value; }
    int Flags() const { return m_nFlags; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CheckText();

    int m_nFlags = 0;
    int m_nMaxValue = 59;
    bool m_bChecking = false;
};

} // namespace clientui

#endif
