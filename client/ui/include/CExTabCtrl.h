// The tab bar of the client's sheets, painted with vertical gradients: each
// tab from its colour less 32 of each of red, green and blue at the top to
// the colour at the bottom, the current one in its own colour with an orange
// line along its top, and a base line that leaves the current tab open
// towards its page.
#ifndef CLIENTUI_CEXTABCTRL_H
#define CLIENTUI_CEXTABCTRL_H

#include <QColor>
#include <QTabBar>

namespace clientui {

#define TAB_CURRENT_LINE_RGB 227, 150, 88

class CExTabCtrl : public QTabBar {
    Q_OBJECT

public:
    explicit CExTabCtrl(QWidget *parent = nullptr);
    void SetBkColor(const QColor &color);
    void SetTabColors(const QColor &tab, const QColor &selected);
    const QColor &BkColor() const { return m_Bk; }
    const QColor &TabColor() const { return m_Tab; }
    const QColor &SelectedTabColor() const { return m_Selected; }
    // The colour at the top of a tab's gradient.
    static QColor GradientTop(const QColor &color);
    // No tab narrower than this, however short its caption (0: no minimum).
    void SetMinTabWidth(int width);
    int MinTabWidth() const { return m_nMinTabWidth; }

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_Bk, m_Tab, m_Selected;
    int m_nMinTabWidth = 0;
};

} // namespace clientui

#endif
