// One icon on a map canvas: a 120 x 60 child of the canvas with a picture and
// a red caption. On a server map it is a camera (a double click opens its
// pop-up window), on a group map a server (a double click asks for that
// server's map). The operator drags it with our own drag; the canvas stores
// the place when it is dropped.
//
// Window thread only. The canvas creates, owns and deletes icons.
#ifndef CLIENTUI_CCAMERAICON_H
#define CLIENTUI_CCAMERAICON_H

#include <functional>

#include <QPointer>
#include <QWidget>

#include "CDib.h"
#include "CMapIconCamera.h"

class QMenu;

namespace clientui {

class CMapStatic;

#define MAP_ICON_CTRL_ID 26130
#define MAP_ICON_PLAY 32864
#define MAP_ICON_DELETE 32789

class CCameraIcon : public QWidget, public CMapPopupOwner {
    Q_OBJECT

public:
    // kind 0 server, 1 camera, other: no picture. rect: the window in the
    // canvas's pixels.
    CCameraIcon(const QString &address, const QRect &rect, int kind, CMapStatic *canvas);
    ~CCameraIcon() override;

    void SetOrigin(QPoint origin) { m_ptOrigin = origin; }
    // Opens the camera's pop-up window (server maps; nothing while one is open).
    void OpenCameraPopup();
    // The open pop-up window, or NULL (it clears itself when the window goes).
    QWidget *Popup() const { return m_pPopup.data(); }
    void SetPopup(QWidget *popup) { m_pPopup = popup; }
    // Closes the pop-up window and forgets it.
    void ClosePopup();
    // The pop-up window closed: a double click opens a new one.
    void PopupClosed(CMapIconCamera *popup) override;

    void SetCaption(const QString &caption);
    const QString &Caption() const { return m_szCaption; }
    const QString &Address() const { return m_szAddress; }
    int Kind() const { return m_nKind; }
    // The place on the picture (unzoomed picture pixels) the canvas shows it at.
    QPoint Place() const { return m_ptPlace; }
    void SetPlace(QPoint place) { m_ptPlace = place; }

    // What the canvas sets after creation.
    int m_nX = 0, m_nY = 0;     // top-left in the canvas's pixels, kept by every move
    int m_nID = 0;
    int m_nParentID = 0;
    int m_bNew = 0;             // placed, its place not yet stored
    int m_bSelected = 0;

    // Tests: picks the command of a context menu instead of showing it.
    static void SetMenuChooser(std::function<int(QMenu &)> chooser);

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void ContextMenu(QPoint global);
    void DeleteFromMenu();
    void Open();

    CMapStatic *m_pCanvas;
    int m_nKind;
    CDib m_Dib;
    QString m_szAddress;
    QString m_szCaption;
    QPointer<QWidget> m_pPopup;
    QPoint m_ptOrigin;
    QPoint m_ptPlace;
    bool m_bDragging = false;
    bool m_bMoved = false;
    QPoint m_ptGrab;
};

} // namespace clientui

#endif
