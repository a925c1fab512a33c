// The map canvas and its icons on the offscreen platform against the private
// MariaDB: pictures read by content and refused over the limit, pan and zoom
// with icons following, icons dragged, stored in picture pixels, deleted,
// opened, and the rights and lock that stop them.
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "CCameraIcon.h"
#include "CMapStatic.h"
#include "MapGeometry.h"
#include "MapPictures.h"
#include "MapTestRows.h"
#include "UiTestSupport.h"

using namespace clientui;
using clientcore::MapZoomFactor;

namespace {

// Sends the event straight to the widget and returns when it has been handled. The position is in
// the widget's own coordinates.
void Mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Windows closed or deleted later are gone.
void Settle()
{
    QApplication::processEvents();
    // Deferred deletes are sent by hand, because processEvents does not carry out those posted
    // while no event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A delta of 120 is one wheel notch, which these tests count as one zoom step. The pointer is
// always at (10, 10).
void Wheel(QWidget *w, int delta)
{
    QWheelEvent e(QPointF(10, 10), QPointF(w->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Gives each test empty map tables, a logged-in client administrator and an unlocked map, with the
// canvas reading the server database through server_.
class MapCanvas : public uitest::ClientContextTest {
protected:
    void SetUp() override
    {
        // The base comes first, since the database and the client context used below are made
        // there.
        ClientContextTest::SetUp();
        maptest::EmptyMapTables(*db_);
        server_ = std::make_shared<clientcore::CMySQLConfig>();
        ASSERT_TRUE(db_->OpenConfig(*server_, "orvserver"));
        LogIn(1, 0);
        context_->bMapLocked = 0;
    }
    void TearDown() override
    {
        // The chooser is static and may hold references to a test's locals, so it must not live on
        // into the next test.
        CCameraIcon::SetMenuChooser(nullptr);
        // The connection is let go before the base takes down what it connects to.
        server_.reset();
        ClientContextTest::TearDown();
    }
    std::unique_ptr<CMapStatic> Canvas(QSize size = QSize(400, 300))
    {
        // Every server id gets the same connection, so a test may add servers without opening one
        // for each.
        auto canvas = std::make_unique<CMapStatic>(context_->DB(), [this](int, int) {
            return hasDb_ ? server_ : nullptr;
        });
        canvas->resize(size);
        canvas->show();
        return canvas;
    }
    // A picture file of the size with a colour, written in format.
    QString Picture(const char *name, QSize size, const char *format)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(10, 120, 200));
        QString path = QString::fromStdString(program_.path()) + "/" + name;
        EXPECT_TRUE(image.save(path, format)) << name;
        return path;
    }
    QString Bytes(const char *name, const QByteArray &bytes)
    {
        QString path = QString::fromStdString(program_.path()) + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file is closed by QFile's destructor on return, so its bytes are on disk before a
        // reader opens it.
        return path;
    }
    // A server map of one server with cameras placed at picture pixels.
    int ServerMap(CMapStatic &canvas, const std::string &account, int authority)
    {
        // The account named in the server's row is added to the server's users with the given
        // authority; the canvas reads both when it decides what may be done. Id and kind are set
        // by hand, as no viewer is involved.
        int server = maptest::AddServer(*db_, "hall", account);
        testsupport::AddUser(*db_, account, "x", authority);
        canvas.m_nMapID = server;
        canvas.m_bGroupMap = 0;
        return server;
    }
    std::string Place(int ipc)
    {
        // Gives the stored place as "x,y" in picture pixels, and an empty string when the camera
        // has no row.
        return Scalar("SELECT CONCAT(MLStartX, ',', MLStartY) FROM orvserver.qmmaplocation WHERE MIPCID = " +
                      std::to_string(ipc));
    }

    std::shared_ptr<clientcore::CMySQLConfig> server_;
    bool hasDb_ = true;
};

} // namespace

TEST_F(MapCanvas, PicturesAreReadByContentAndOversizedOnesRefusedUnread)
{
    CDib dib;
    QString why;
    const struct {
        const char *name, *format;
    } kinds[] = {{"a.png", "PNG"}, {"b.jpg", "JPEG"}, {"c.bmp", "BMP"}, {"png-named.bmp", "PNG"}};
    // The last of the four holds a PNG under a .bmp name and must load like the others, which
    // shows that the name does not count.
    for (const auto &k : kinds) {
        EXPECT_EQ(1, LoadMapPicture(Picture(k.name, QSize(64, 48), k.format), &dib, &why)) << k.name << " " << why.toStdString();
        EXPECT_EQ(64, dib.GetWidth());
        EXPECT_EQ(48, dib.GetHeight());
    }
    // A GIF: 2 x 1, two colours.
    static const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, ',', 0, 0, 0, 0,
        2, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
    EXPECT_EQ(1, LoadMapPicture(Bytes("d.gif", QByteArray((const char *)gif, sizeof gif)), &dib, &why))
        << why.toStdString();
    // This width of 2 also serves as a marker: the refused files below must leave it as it is.
    EXPECT_EQ(2, dib.GetWidth());

    // Text named .png, and a PNG whose header asks for 20000 x 20000 (1.6 GB
    // decoded): refused before any pixel, the picture held stays.
    EXPECT_EQ(0, LoadMapPicture(Bytes("text.png", "not a picture at all"), &dib));
    QByteArray huge = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452") +
                      QByteArray::fromHex("00004E2000004E200802000000") + QByteArray::fromHex("6C12D16E") +
                      QByteArray::fromHex("0000000049444154" "35AF061E" "0000000049454E44AE426082");
    EXPECT_EQ(0, LoadMapPicture(Bytes("huge.png", huge), &dib, &why));
    // The reason tells that the limit stopped it and not a failed decode.
    EXPECT_TRUE(why.contains("over the limit")) << why.toStdString();
    EXPECT_EQ(2, dib.GetWidth());

    auto canvas = Canvas();
    // The same bytes through the canvas: the refusal must leave it without a picture, not with a
    // broken one.
    EXPECT_EQ(0, canvas->LoadMapImage(Bytes("huge2.png", huge)));
    EXPECT_EQ(0, canvas->HasImage());
    Wheel(canvas.get(), 120);   // no picture: nothing happens
    EXPECT_EQ(1.0, canvas->Zoom());
}

TEST_F(MapCanvas, PanStaysInsideThePictureAndIconsFollowPanAndZoom)
{
    auto canvas = Canvas(QSize(400, 300));
    int server = ServerMap(*canvas, "admin", 0);
    int cam = maptest::AddCamera(*db_, server, "door");
    ASSERT_EQ(1, canvas->LoadMapImage(Picture("big.png", QSize(800, 600), "PNG")));

    // The drag asks for (-1200, -1100). With a picture of 800 x 600 in a window of 400 x 300 the
    // offset stops at 400 - 800 = -400 and 300 - 600 = -300.
    uitest::MouseDrag(canvas.get(), QPoint(300, 200), QPoint(-900, -900));
    EXPECT_EQ(QPoint(-400, -300), canvas->Offset());   // the right and bottom edges reach the window's
    uitest::MouseDrag(canvas.get(), QPoint(10, 10), QPoint(110, 60));
    // From (-400, -300) by (100, 50), well inside the limits, so the whole drag counts.
    EXPECT_EQ(QPoint(-300, -250), canvas->Offset());
    uitest::MouseDrag(canvas.get(), QPoint(10, 10), QPoint(900, 900));
    // A drag of 890 each way would leave a gap at the left and top; the offset stops at 0.
    EXPECT_EQ(QPoint(0, 0), canvas->Offset());

    // A camera dropped at window (150, 100) after a pan and a zoom step.
    uitest::MouseDrag(canvas.get(), QPoint(200, 200), QPoint(150, 170));
    Wheel(canvas.get(), 120);
    // Read from the canvas after the wheel step, so the expected place below uses the offset in
    // force at the drop.
    const QPoint offset = canvas->Offset();
    // Only the server and camera ids are filled in; the drop has to manage with these.
    NvrChannelRow channel = {};
    channel.MNvrID = server;
    channel.MNvrIpcID = cam;
    canvas->DropCamera(channel, canvas->mapToGlobal(QPoint(150, 100)).x(), canvas->mapToGlobal(QPoint(150, 100)).y());
    ASSERT_EQ(1, canvas->Icons().size());
    CCameraIcon *icon = canvas->Icons()[0];
    // The expected place undoes offset and zoom by the same geometry the canvas is meant to use,
    // at step 1.
    const QPoint mark = clientcore::MapClientToPicture(QPoint(150, 100), MapZoomFactor(1), offset);
    EXPECT_EQ(mark, icon->Place());
    EXPECT_EQ(std::to_string(mark.x()) + "," + std::to_string(mark.y()), Place(cam));
    // Dropped again elsewhere: one icon, moved, one row.
    canvas->DropCamera(channel, canvas->mapToGlobal(QPoint(50, 60)).x(), canvas->mapToGlobal(QPoint(50, 60)).y());
    EXPECT_EQ(1, canvas->Icons().size());
    // At 1.25 a picture pixel is wider than a window pixel, so rounding to whole picture pixels
    // can shift each axis by one. The length adds both axes, hence 2.
    EXPECT_LE((icon->pos() - QPoint(50, 60)).manhattanLength(), 2);   // through picture pixels at 1.25
    // A second drop of the same camera must update its row and not add another.
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvserver.qmmaplocation"));
    const QPoint place = icon->Place();

    // Zoom to the top, a pan, a resize, actual size: always at place x zoom + offset.
    for (int i = 0; i < 12; ++i)
        Wheel(canvas.get(), 120);
    // From step 1 six notches reach step 7; the other six must change nothing.
    EXPECT_NEAR(MapZoomFactor(7), canvas->Zoom(), 1e-9);
    auto expectAt = [&](const char *when) {
        QPoint at = clientcore::MapPictureToClient(place, canvas->Zoom(), canvas->Offset());
        // No tolerance here: icon and expectation come from the same place, zoom and offset, so
        // any drift from repeated rounding shows.
        EXPECT_LE((icon->pos() - at).manhattanLength(), 0) << when;
    };
    expectAt("zoomed in");
    uitest::MouseDrag(canvas.get(), QPoint(300, 200), QPoint(100, 20));
    expectAt("panned");
    canvas->resize(500, 380);
    expectAt("resized");
    canvas->ZoomActualSize();
    EXPECT_EQ(1.0, canvas->Zoom());
    expectAt("actual size");
    for (int i = 0; i < 12; ++i)
        Wheel(canvas.get(), -120);
    // Twelve notches down from actual size stop at step -10.
    EXPECT_NEAR(MapZoomFactor(-10), canvas->Zoom(), 1e-9);
    expectAt("zoomed out");
    // Nothing was written by looking.
    EXPECT_EQ(std::to_string(place.x()) + "," + std::to_string(place.y()), Place(cam));
}

TEST_F(MapCanvas, IconsAreDraggedStoredDeletedAndOpened)
{
    auto canvas = Canvas();
    // Authority 1 on the server is enough to move and delete icons, as the steps below show.
    int server = ServerMap(*canvas, "op", 1);
    int cam = maptest::AddCamera(*db_, server, "door");
    int other = maptest::AddCamera(*db_, server, "yard");
    // The rows are written without a canvas, so the loading below is tested on its own.
    clientcore::CMapPositions(context_->DB(), [this](int, int) { return server_; }).StoreCamera(server, cam, 40, 30);
    clientcore::CMapPositions(context_->DB(), [this](int, int) { return server_; }).StoreCamera(server, other, 200, 30);
    ASSERT_EQ(1, canvas->LoadMapImage(Picture("map.png", QSize(800, 600), "PNG")));
    uitest::MouseDrag(canvas.get(), QPoint(300, 200), QPoint(200, 150));   // offset (-100, -50)
    canvas->LoadCameraIcons();
    ASSERT_EQ(2, canvas->Icons().size());
    CCameraIcon *icon = canvas->FindIcon(cam);
    ASSERT_NE(nullptr, icon);
    // Place (40, 30) plus offset (-100, -50) gives (-60, -20): an icon may lie outside the window.
    EXPECT_EQ(QPoint(-60, -20), icon->pos());
    EXPECT_EQ("door", icon->Caption().toStdString());

    // Dragged by 100, 80 in the window: stored in picture pixels.
    canvas->FindIcon(other)->move(150, 150);
    // The points are within the icon, so the drag is (100, 80) and takes it from (150, 150) to
    // (250, 230). Less the offset (-100, -50) that is stored as 350,280.
    uitest::MouseDrag(canvas->FindIcon(other), QPoint(10, 10), QPoint(110, 90));
    EXPECT_EQ(QPoint(250, 230), canvas->FindIcon(other)->pos());
    EXPECT_EQ("350,280", Place(other));

    // A second canvas shows it at the same place on the picture.
    {
        auto second = Canvas();
        second->m_nMapID = server;
        // This canvas has no picture and has not been panned. Place is in picture pixels, so it
        // must agree all the same.
        second->LoadCameraIcons();
        ASSERT_NE(nullptr, second->FindIcon(other));
        EXPECT_EQ(QPoint(350, 280), second->FindIcon(other)->Place());
    }

    // Double click: the maker is asked for that camera's window; a second
    // double click while it is open asks nothing.
    int made = 0;
    // Turns null when the window is deleted, which is how the test sees that a pop-up was closed.
    QPointer<QWidget> popup;
    canvas->SetPopupMaker([&](CCameraIcon *owner, const MapPopupRequest &request) {
        ++made;
        EXPECT_EQ(icon, owner);
        EXPECT_EQ(cam, request.channel.MNvrIpcID);
        EXPECT_STREQ("door", request.camera.MIPCName);
        QWidget *w = new QWidget;
        // Without this a closed window would only be hidden and the pointer would never turn null.
        w->setAttribute(Qt::WA_DeleteOnClose);
        popup = w;
        return w;
    });
    Mouse(icon, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    Mouse(icon, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(1, made);
    EXPECT_EQ(popup.data(), icon->Popup());

    // Delete from the icon's menu: No keeps icon and row; Yes removes both,
    // closes the pop-up and logs it.
    CCameraIcon::SetMenuChooser([](QMenu &) { return MAP_ICON_DELETE; });
    // Answers are keyed by the message's id; the chooser set above picks Delete without a menu
    // being shown.
    boxes_.answers["500012"] = BOX_ANSWER_NO;
    Mouse(icon, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(boxes_.Saw("500012"));
    EXPECT_EQ(2, canvas->Icons().size());
    EXPECT_EQ("40,30", Place(cam));
    boxes_.answers["500012"] = BOX_ANSWER_YES;
    Mouse(icon, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    // The pop-up goes by a deferred delete, so it must be carried out before the pointer is
    // checked.
    Settle();
    EXPECT_EQ(1, canvas->Icons().size());
    EXPECT_EQ("", Place(cam));
    EXPECT_TRUE(popup.isNull());
    // One row and not two: the attempt answered with No has logged nothing.
    EXPECT_EQ(1, LogRows(LOG_FUN_DELETE));

    // Nothing selected: "Please select a hot."
    canvas->SelectIcon(nullptr);
    // Forgets the boxes seen so far, so the check below can only be met by this call.
    boxes_.Clear();
    EXPECT_EQ(0, canvas->DeleteSelectedIcon());
    EXPECT_TRUE(boxes_.Saw("500001"));

    // Removing all icons closes their pop-up windows.
    made = 0;
    CCameraIcon *yard = canvas->FindIcon(other);
    // Alarms come in by channel id while the pop-up's callback gets the camera id, so the test
    // needs both and checks the change from one to the other.
    int channel = atoi(Scalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID = " +
                              std::to_string(other)).c_str());
    bool alarmed = false;
    canvas->SetPopupMaker(
        [&](CCameraIcon *, const MapPopupRequest &) {
            QWidget *w = new QWidget;
            w->setAttribute(Qt::WA_DeleteOnClose);
            popup = w;
            return w;
        },
        [&](QWidget *w, int id, bool on) { alarmed = w == popup.data() && id == other && on; });
    yard->OpenCameraPopup();
    ASSERT_FALSE(popup.isNull());
    canvas->SetCameraAlarm(channel, 1);
    EXPECT_TRUE(alarmed);
    canvas->RemoveAllIcons();
    Settle();
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ("350,280", Place(other));   // leaving writes nothing
}

TEST_F(MapCanvas, RightsAndTheLockStopMovesAndMenus)
{
    auto canvas = Canvas();
    int server = ServerMap(*canvas, "viewer", 2);
    int cam = maptest::AddCamera(*db_, server, "door");
    clientcore::CMapPositions(context_->DB(), [this](int, int) { return server_; }).StoreCamera(server, cam, 40, 30);
    // The account's list names the one camera, whose icon the next steps need on the map.
    db_->Sql("UPDATE orvserver.qmuser SET MIPCIDList = '" + std::to_string(cam) + "'");
    // The view is not panned or zoomed in this test, so window positions and picture places are
    // the same numbers.
    ASSERT_EQ(1, canvas->LoadMapImage(Picture("map.png", QSize(800, 600), "PNG")));
    canvas->LoadCameraIcons();
    ASSERT_EQ(1, canvas->Icons().size());
    CCameraIcon *icon = canvas->Icons()[0];

    // Each of the first four cases has one obstacle: the server account's authority, the client
    // user's right (twice) or the lock. The last has none and must move, which shows that the drag
    // itself works.
    const struct {
        const char *what;
        int cms, account;
        bool locked, moves;
    } cases[] = {
        {"server viewer", 0, 2, false, false},
        {"client operator", 1, 0, false, false},
        {"client viewer", 2, 0, false, false},
        {"locked", 0, 0, true, false},
        {"administrators", 0, 0, false, true},
    };
    for (const auto &c : cases) {
        // Rights and lock are changed under an icon that is already loaded, so they have to be
        // looked up at the time of the drag.
        LogIn(1, c.cms);
        db_->Sql("UPDATE orvserver.qmuser SET MAuthority = " + std::to_string(c.account));
        context_->bMapLocked = c.locked ? 1 : 0;
        icon->move(40, 30);
        // A drag of (50, 20), so an allowed move ends at (90, 50) and a refused one stays at (40,
        // 30).
        uitest::MouseDrag(icon, QPoint(10, 10), QPoint(60, 30));
        EXPECT_EQ(c.moves, icon->pos() != QPoint(40, 30)) << c.what;
        // The row is checked besides the widget: a refused drag must not reach the database
        // either.
        EXPECT_EQ(c.moves ? "90,50" : "40,30", Place(cam)) << c.what;
        // Row and icon are both put back, or the last case's move would carry over into the checks
        // after the loop.
        clientcore::CMapPositions(context_->DB(), [this](int, int) { return server_; }).StoreCamera(server, cam, 40, 30);
        icon->SetPlace(QPoint(40, 30));
    }

    // Locked: no menu at all, but a double click still opens.
    LogIn(1, 0);
    context_->bMapLocked = 1;
    int menus = 0, made = 0;
    // Counts the call and answers 0, which picks no command.
    CCameraIcon::SetMenuChooser([&](QMenu &) { return ++menus, 0; });
    // Returns no window: only whether the maker was asked matters here.
    canvas->SetPopupMaker([&](CCameraIcon *, const MapPopupRequest &) { return ++made, nullptr; });
    Mouse(icon, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    Mouse(icon, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(0, menus);
    EXPECT_EQ(1, made);

    // The canvas's own menu locks and unlocks.
    CMapStatic::SetMenuChooser([](QMenu &) { return MAP_MENU_UNLOCK; });
    // The map is still locked at this point, so the canvas's menu must come in spite of the lock;
    // otherwise it could not be unlocked from here.
    Mouse(canvas.get(), QEvent::MouseButtonPress, QPoint(300, 250), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(0, context_->bMapLocked.load());
    // The fixture's teardown resets only the icons' chooser, so the canvas's is reset here.
    CMapStatic::SetMenuChooser(nullptr);

    // Delete while the server is off line: 900109; the account unreadable: 900143.
    CCameraIcon::SetMenuChooser([](QMenu &) { return MAP_ICON_DELETE; });
    db_->Sql("UPDATE orvclient.qmnvr SET MStatus = -1");
    Mouse(icon, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(boxes_.Saw("900109"));
    // The server is back on line before the account is deleted, so that the second refusal can
    // only come from the account.
    db_->Sql("UPDATE orvclient.qmnvr SET MStatus = 1");
    db_->Sql("DELETE FROM orvserver.qmuser");
    boxes_.Clear();
    Mouse(icon, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(boxes_.Saw("900143"));
    // Both refusals came before the delete, so the row is still there.
    EXPECT_EQ("40,30", Place(cam));
    // ... and then the map shows no camera.
    canvas->RemoveAllIcons();
    // The icon has to be loaded afresh: the one on the map was made while the account could still
    // be read.
    canvas->LoadCameraIcons();
    EXPECT_EQ(0, canvas->Icons().size());
}

TEST_F(MapCanvas, AServerIconOnAGroupMapAsksForItsServersMap)
{
    auto canvas = Canvas();
    int s1 = maptest::AddServer(*db_, "one", "admin");
    int group = maptest::AddGroup(*db_, "floor", std::to_string(s1));
    canvas->m_nMapID = group;
    canvas->m_bGroupMap = 1;
    canvas->DropServer(s1, canvas->mapToGlobal(QPoint(70, 80)).x(), canvas->mapToGlobal(QPoint(70, 80)).y());
    // There is no server 999, so this drop must add neither an icon nor a row.
    canvas->DropServer(999, canvas->mapToGlobal(QPoint(10, 10)).x(), canvas->mapToGlobal(QPoint(10, 10)).y());
    ASSERT_EQ(1, canvas->Icons().size());
    // A group map's places are in the client's own database under the group's id, unlike a
    // camera's, which are in the server's.
    EXPECT_EQ("70,80", Scalar("SELECT CONCAT(MLStartX, ',', MLStartY) FROM orvclient.qmmaplocation WHERE MGroupID = " +
                              std::to_string(group)));
    // The spy is connected before the double click, or it would miss the signal.
    QSignalSpy asked(canvas.get(), &CMapStatic::ServerMapRequested);
    Mouse(canvas->Icons()[0], QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(1, asked.count());
    // The signal carries the group first and the server second; the canvas itself does not change
    // maps.
    EXPECT_EQ(group, asked[0][0].toInt());
    EXPECT_EQ(s1, asked[0][1].toInt());
}
