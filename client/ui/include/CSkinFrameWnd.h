// The base of the client's main window: no system caption or border. It
// keeps a 38-pixel caption band and 3-pixel borders of its own, painted from
// the skin picture, draws the window's icon and title, masks its corners, and
// has minimise, maximise/restore and close buttons as areas of its band.
// Dragging the band moves the window through the window system; "maximised"
// is the frame's own placement on the screen's available area, so it needs no
// window manager.
#ifndef CLIENTUI_CSKINFRAMEWND_H
#define CLIENTUI_CSKINFRAMEWND_H

#include <map>

#include <QImage>
#include <QMainWindow>
#include <QRect>

namespace clientui {

// The system commands the caption buttons send.
enum SysCommand { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };
// The hit-test codes of the frame's areas.
enum HitTest { HT_NOWHERE = 0, HT_CLIENT = 1, HT_CAPTION = 2, HT_SYSMENU = 3, HT_MINBUTTON = 8,
               HT_MAXBUTTON = 9, HT_CLOSE = 20 };

#define CAPTION_MIN_ID 112
#define CAPTION_MAX_ID 111
#define CAPTION_CLOSE_ID 110

// One caption button: an area of the band with its command id; it draws its
// own small white glyph.
struct CDUIButton {
    QRect rect;   // window coordinates
    int id = 0;
    virtual ~CDUIButton() = default;
    virtual void Draw(QPainter &painter, bool hovered, bool maximised) const;
};

class CSkinFrameWnd : public QMainWindow {
    Q_OBJECT

public:
    explicit CSkinFrameWnd(QWidget *parent = nullptr);
    ~CSkinFrameWnd() override;

    static const int kCaptionHeight = 38;
    static const int kBorderWidth = 3;

    // The skin picture (default: delete.png in the program's folder); a
    // missing picture leaves only the skin pieces out.
    void LoadSkin(const QString &path);
    bool HasSkin() const { return !m_Skin.isNull(); }
    // The frame's area at a point in window coordinates.
    int HitTest(const QPoint &point) const;
    const std::map<int, CDUIButton> &CaptionButtons() const { return m_Buttons; }
    int HoveredButton() const { return m_nHoveredId; }
    QRect IconArea() const { return m_IconArea; }
    bool IsMaximised() const { return m_bMaximised; }
    // The frame's own maximise and restore.
    void Maximise();
    void Restore();

signals:
    // Each system command a caption button or the band sent.
    void SysCommandSent(int command);

protected:
    // Carries out a system command; a derived frame may add its own first.
    virtual void OnSysCommand(int command);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int ButtonAt(const QPoint &point) const;
    void PlaceButtons();
    void UpdateMask();
    void ShowSystemMenu(const QPoint &screenPoint);

    QImage m_Skin;
    std::map<int, CDUIButton> m_Buttons;
    int m_nHoveredId = -1;
    QRect m_IconArea;
    bool m_bMaximised = false;
    QRect m_NormalGeometry;
};

} // namespace clientui

#endif
