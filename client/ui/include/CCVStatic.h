// The client's label: its text painted in chosen colours and alignment, and
// optionally a link that opens its own text (a web address, or a mail
// address with "mailto:" put in front) through the desktop.
#ifndef CLIENTUI_CCVSTATIC_H
#define CLIENTUI_CCVSTATIC_H

#include <QColor>
#include <QString>
#include <QWidget>

namespace clientui {

#define STATIC_CENTER_H 1
#define STATIC_CENTER_V 2

class CCVStatic : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit CCVStatic(QWidget *parent = nullptr);
    explicit CCVStatic(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_Text; }
    void setText(const QString &text);

    void SetBkColors(const QColor &normal, const QColor &hover);
    void SetTextColors(const QColor &normal, const QColor &hover, const QColor &visited);
    void SetAlignment(int flags);
    void SetRightAlign(bool on);
    void SetLink(bool on) { m_bLink = on; }
    void SetLinkCursor(bool on);
    bool IsVisited() const { return m_bVisited; }
    bool IsHovering() const { return m_bHover; }
    // What a click opens: the trimmed text, "mailto:" in front of a mail
    // address that lacks it; empty for an empty text.
    static QString LinkTarget(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void UpdateCursor();

    QString m_Text;
    bool m_bHover = false;
    QColor m_BkNormal, m_BkHover;
    QColor m_TextNormal = Qt::black, m_TextHover = Qt::black, m_TextVisited = Qt::black;
    bool m_bVisited = false;
    bool m_bLinkCursor = false;
    int m_nAlignment = 0;
    bool m_bRightAlign = false;
    bool m_bLink = false;
};

} // namespace clientui

#endif
