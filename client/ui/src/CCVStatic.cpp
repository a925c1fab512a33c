/*
 * A text label that can act as a link, with its own colours for normal, hovered and visited
 * states. The setters store their values and refresh the label, and the enter and leave handlers
 * keep m_bHover, which steers both painting and clicking. A left click on a link label opens its
 * own text as the address.
 */
#include "CCVStatic.h"

#include <QMouseEvent>
#include <QPainter>

#include "ShellHooks.h"

namespace clientui {

CCVStatic::CCVStatic(QWidget *parent) : CCVStatic(QString(), parent)
{
}

CCVStatic::CCVStatic(const QString &text, QWidget *parent) : QWidget(parent), m_Text(text)
{
    m_BkNormal = m_BkHover = palette().color(QPalette::Button);
    setAttribute(Qt::WA_Hover);
}

void CCVStatic::setText(const QString &text)
{
    m_Text = text;
    UpdateCursor();
    // The whole label is painted again, so no old text stays behind.
    update();
}

void CCVStatic::SetBkColors(const QColor &normal, const QColor &hover)
{
    m_BkNormal = normal;
    m_BkHover = hover;
    update();
}

void CCVStatic::SetTextColors(const QColor &normal, const QColor &hover, const QColor &visited)
{
    m_TextNormal = normal;
    m_TextHover = hover;
    m_TextVisited = visited;
    update();
}

void CCVStatic::SetAlignment(int flags)
{
    m_nAlignment = flags;
    update();
}

void CCVStatic::SetRightAlign(bool on)
{
    m_bRightAlign = on;
    update();
}

void CCVStatic::SetLinkCursor(bool on)
{
    m_bLinkCursor = on;
    UpdateCursor();
}

void CCVStatic::UpdateCursor()
{
    // An empty label gets no hand cursor, so setText has to call this as well as SetLinkCursor.
    if (m_bLinkCursor && !m_Text.isEmpty())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

QString CCVStatic::LinkTarget(const QString &text)
{
    QString target = text.trimmed();
    // Text with an "@" is taken for a mail address and gets the "mailto:" scheme, unless it
    // already contains it. Blank text gives an empty target, which the click handler ignores.
    if (!target.isEmpty() && target.contains('@') && !target.contains("mailto:"))
        target.prepend("mailto:");
    return target;
}

void CCVStatic::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The hover background needs the link cursor as well, while the hover text colour below
    // depends on hovering alone and wins over the visited one.
    p.fillRect(rect(), m_bHover && m_bLinkCursor ? m_BkHover : m_BkNormal);
    QColor color = m_bVisited ? m_TextVisited : m_TextNormal;
    if (m_bHover)
        color = m_TextHover;
    p.setPen(color);
    p.setFont(font());
    int flags;
    // Explicit alignment flags take precedence over m_bRightAlign. Only the default case wraps the
    // text; the other two keep it on a single line.
    if (m_nAlignment) {
        flags = Qt::TextSingleLine | ((m_nAlignment & STATIC_CENTER_H) ? Qt::AlignHCenter : Qt::AlignLeft) |
                ((m_nAlignment & STATIC_CENTER_V) ? Qt::AlignVCenter : Qt::AlignTop);
    } else if (m_bRightAlign) {
        flags = Qt::TextSingleLine | Qt::AlignRight | Qt::AlignTop;
    } else {
        flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    }
    p.drawText(rect(), flags, m_Text);
}

void CCVStatic::enterEvent(QEnterEvent *event)
{
    m_bHover = true;
    update();
    QWidget::enterEvent(event);
}

void CCVStatic::leaveEvent(QEvent *event)
{
    m_bHover = false;
    update();
    QWidget::leaveEvent(event);
}

void CCVStatic::mousePressEvent(QMouseEvent *event)
{
    if (m_bHover && m_bLink && event->button() == Qt::LeftButton) {
        QString target = LinkTarget(m_Text);
        if (target.isEmpty())
            return;
        // Takes the result of OpenUrl, so a failed attempt shows the label as not visited, even
        // after an earlier success.
        m_bVisited = OpenUrl(QUrl(target));
        update();
    }
    QWidget::mousePressEvent(event);
}

} // namespace clientui
