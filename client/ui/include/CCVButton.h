// The icon button of the live-view toolbar: a vertical colour gradient that
// changes under the mouse, an icon per state, an optional width that follows
// its caption (telling the owner of the change, code 100), and a tool tip.
#ifndef CLIENTUI_CCVBUTTON_H
#define CLIENTUI_CCVBUTTON_H

#include <QColor>
#include <QPixmap>
#include <QPushButton>

namespace clientui {

#define BUTTON_NOTIFY_WIDTH 100

class CCVButton : public QPushButton {
    Q_OBJECT

public:
    explicit CCVButton(QWidget *parent = nullptr);

    // Icons by resource number (0: none), drawn at width x height.
    void SetIcons(int width, int height, int normal, int hover = 0, int pressed = 0, int disabled = 0);
    // The same with pictures of the caller's.
    void SetIconPixmaps(int width, int height, const QPixmap &normal, const QPixmap &hover = QPixmap(),
                        const QPixmap &pressed = QPixmap(), const QPixmap &disabled = QPixmap());
    void SetFlat(bool on);
    void SetAutoSize(int maxWidth);
    void SetGradientColors(const QColor &normalTop, const QColor &normalBottom, const QColor &hoverTop,
                           const QColor &hoverBottom);
    void SetTooltipText(const QString &text);

    bool IsHovering() const { return m_bHover; }
    static const int kMargin = 5;

signals:
    // Code 100: the automatic width changed the button's width.
    void WidthChanged(int oldWidth, int newWidth);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const QPixmap *StateIcon() const;
    void ApplyAutoSize();

    bool m_bHover = false;
    bool m_bPressed = false;
    bool m_bAutoSize = false;
    int m_nMaxWidth = 16;
    bool m_bFlat = false;
    QColor m_NormalTop, m_NormalBottom, m_HoverTop, m_HoverBottom;
    bool m_bIcons = false;
    QPixmap m_Icons[4];   // normal, hover, pressed, disabled
    int m_nIconWidth = 0;
    int m_nIconHeight = 0;
};

} // namespace clientui

#endif
