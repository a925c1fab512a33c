// The Map page as an X server shows it, on an Xvfb of the suite's own,
// against two deskhub processes, each on a MariaDB of its own. A picture
// with marks: cameras dragged onto the marks after a pan and a zoom step
// stay on them, read back from xwd dumps, through zoom steps, a pan, a
// resize, actual size, the map left and shown again and a new frame over
// the same databases. Seven zoom steps of a large picture cost little
// memory. Two clients on one map: a move survives the other leaving it; a
// server keeps its place on each of two group maps.
#include <math.h>
#include <stdlib.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include "CCameraIcon.h"
#include "CDragTreeCtrl.h"
#include "CMapPage.h"
#include "CMapStatic.h"
#include "CMapViewDlg.h"
#include "CmsUsers.h"
#include "TwoHubTest.h"
#include "UiTestSupport.h"
#include "XvfbDisplay.h"
#include "XvfbSuiteMain.h"
#include "XwdDump.h"

using namespace clientcore;
using clientui::CCameraIcon;
using clientui::CMapPage;
using clientui::CMapStatic;

namespace {

// Handed to RunSuiteOnXvfb in main along with g_NoDisplay. Grab takes each screen dump from this
// server's root window.
testsupport::XvfbDisplay *g_Xvfb = nullptr;
// Non-empty text means there is no display: SetUpTestSuite then starts no hubs, and SetUp skips
// each test with this text as the reason.
std::string g_NoDisplay;

const char kUser[] = "mapadmin";
const char kPassword[] = "mapPass1";

// The marks: a small square of its own colour at each camera's place.
const struct Mark {
    // The camera's id on hub 0 (1 is door, 2 is yard), used both for FindIcon on a server map and
    // as MIPCID in the database.
    int ipc;
    // Top-left corner of the square, in picture pixels before any zoom or pan.
    QPoint at;
    QRgb colour;
} kMarks[] = {{1, {60, 50}, qRgb(255, 0, 0)}, {2, {200, 120}, qRgb(0, 0, 255)}};

// Returns the picture as PNG bytes, a lossless format, so the marks' colours come back exactly.
// The size must hold both squares: the second ends at (205, 125), so at least 206 x 126.
QByteArray MarkedPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(240, 240, 240));
    for (const Mark &m : kMarks)
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 6; x++)
                image.setPixel(m.at.x() + x, m.at.y() + y, m.colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// Reads the resident size from a line such as "VmRSS:   12345 kB": the label is cut off, the
// blanks trimmed and the first field taken, giving 12345. The result is -1 when the file does not
// open or has no such line, so callers check for a positive value first.
long long VmRssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

class MapScreenE2E : public TwoHubTest<MapScreenE2E> {
protected:
    static void SetUpTestSuite()
    {
        if (!g_NoDisplay.empty())
            return;
        // Camera ids are only unique within one hub: id 1 is door on hub 0 and gate on hub 1.
        StartHubs(kUser, kPassword, [] {
            AddCamera(0, 1, "door");
            AddCamera(0, 2, "yard");
            AddCamera(1, 1, "gate");
        });
    }
    static void TearDownTestSuite() { StopHubs(); }
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp here, but gtest still calls TearDown, which therefore has to
        // cope with a page_ that was never made.
        if (!g_NoDisplay.empty())
            GTEST_SKIP() << g_NoDisplay;
        StartFrame(kUser, kPassword, {"orvclient.qmmaplocation"});
        // A fatal failure inside StartFrame only leaves StartFrame, so it has to be looked for
        // here before the frame and the database are used.
        if (HasFatalFailure())
            return;
        // Both hubs start each test without placements or stored pictures. The tests count on it:
        // the first one expects a server map with no icons before it drags any.
        for (int hub : {0, 1}) {
            dbs_[hub]->Sql("DELETE FROM orvserver.qmmaplocation");
            dbs_[hub]->Sql("DELETE FROM orvserver.qmmap");
        }
        // north in G2 as well.
        db_->Sql("UPDATE orvclient.qmgroup SET MNvrIdList = '" + std::to_string(servers_[1]) + ";" +
                 std::to_string(servers_[0]) + "' WHERE MNvrGroupID = " + std::to_string(groups_[1]));
        // Loaded after the UPDATE above and before MakePage, so the page is built on a registry
        // that already has north in both groups.
        frame_->Registry().Load(frame_->LocalDB());
        // The map folder is a static setting and outlives the fixture, so TearDown sets it back to
        // an empty path.
        clientui::CMapViewDlg::SetMapFolder(QString::fromStdString(maps_.path()) + "/Image");
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        context_->bMapLocked = 0;
        page_ = MakePage(*frame_, QPoint(0, 0));
    }
    void TearDown() override
    {
        // The page is built on the frame and has to go before it; the restart step of the first
        // test keeps the same order.
        page_.reset();
        clientui::CMapViewDlg::SetMapFolder(QString());
        FrameTest::TearDown();
    }

    // Frameless and of fixed size, so that the page stays within the 1280 x 720 screen main asks
    // for. The furthest use, at (200, 100), ends at (1200, 700).
    static std::unique_ptr<CMapPage> MakePage(CMainFrame &frame, QPoint at)
    {
        auto page = std::make_unique<CMapPage>(frame);
        page->setWindowFlags(Qt::FramelessWindowHint);
        page->setGeometry(at.x(), at.y(), 1000, 600);
        page->show();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns the page.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page;
    }
    // A server has one item for each group it is in, and which picks among them. An index past the
    // end gives null, which Select reports as a failure.
    static QTreeWidgetItem *ServerItem(CMapPage &page, int server, int which = 0)
    {
        std::vector<QTreeWidgetItem *> items = page.ServerItems(server);
        return which < (int)items.size() ? items[which] : nullptr;
    }
    static QTreeWidgetItem *CameraItem(QTreeWidgetItem *server, const char *name)
    {
        // A null server is accepted and gives null, so the result of ServerItem can be passed
        // straight in.
        for (int k = 0; server && k < server->childCount(); k++)
            if (server->child(k)->text(0) == name)
                return server->child(k);
        return nullptr;
    }
    // Selects the item and waits for count icons and, for a server's map
    // (serverId >= 0), the loader's answer and the picture.
    void Select(CMapPage &page, QTreeWidgetItem *item, int serverId, int icons)
    {
        ASSERT_NE(nullptr, item);
        const bool groupMap = serverId < 0;
        // A group map is not waited for through the signal, so it counts as checked from the
        // start; a server's map does so only once the signal names that server.
        bool checked = groupMap;
        // Connected before the item is selected, so that an answer given during setCurrentItem is
        // not missed.
        QMetaObject::Connection c = QObject::connect(page.View(), &clientui::CMapViewDlg::MapPictureChecked,
                                                     [&](int server, int) { checked = checked || server == serverId; });
        page.Tree()->setCurrentItem(item);
        CMapStatic &canvas = page.View()->Canvas();
        // The icon count must match exactly, so an icon too many fails the wait just as a missing
        // one does.
        const bool shown = uitest::PumpUntil(
            [&] { return checked && page.View()->PicturesIdle() && (groupMap || canvas.HasImage()) &&
                       canvas.Icons().size() == icons; },
            20000);
        // The slot writes to the local checked, so it must be disconnected before this function
        // returns, and that includes the return inside the ASSERT below.
        QObject::disconnect(c);
        ASSERT_TRUE(shown) << "picture " << canvas.HasImage() << ", icons " << canvas.Icons().size();
    }
    // The tree's own drag of item, let go over a point of the canvas.
    void TreeDrag(CMapPage &page, QTreeWidgetItem *item, QPoint canvasPoint)
    {
        // The tree takes its time from this variable, so the press and the move lie 100 apart
        // without a real wait.
        qint64 now = 1000;
        page.Tree()->SetClock([&now] { return now; });
        QWidget *viewport = page.Tree()->viewport();
        const QPoint from = page.Tree()->visualItemRect(item).center();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        now += 100;
        // Built by hand to be a move with the left button held: a Qt move event has no button of
        // its own, and the held ones are in the buttons argument. It lies 30 px right of the
        // press.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 0)),
                         QPointF(viewport->mapToGlobal(from + QPoint(30, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // Tells a drag that never began from one that was dropped in the wrong place.
        ASSERT_TRUE(page.Tree()->IsDragging());
        // The release goes to the tree's viewport, where the press was, not to the canvas. The
        // point is therefore turned from canvas to screen to viewport coordinates and may lie
        // outside the viewport.
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier,
                            viewport->mapFromGlobal(page.View()->Canvas().mapToGlobal(canvasPoint)));
        page.Tree()->SetClock(nullptr);
    }
    // Where the canvas must show a picture point: point x zoom + offset.
    static QPoint Expected(CMapStatic &canvas, QPoint picture)
    {
        // Only the picture point is scaled; the offset is already in canvas pixels. At zoom 1.25
        // the mark (60, 50) gives 75 and 62.5, rounded to (75, 63), and the offset is then added.
        return QPoint((int)lround(picture.x() * canvas.Zoom()), (int)lround(picture.y() * canvas.Zoom())) +
               canvas.Offset();
    }
    // The shift (within +-3 px) at which the screen best shows the icon's
    // own opaque pixels around where its top-left must be, and the mark's
    // colour under it; false with why.
    ::testing::AssertionResult OnScreen(CCameraIcon *icon, QPoint expected, QRgb mark)
    {
        // The icon must not be null and must be a direct child of the canvas, as the cast is not
        // checked.
        CMapStatic *canvas = static_cast<CMapStatic *>(icon->parentWidget());
        // A clipped icon would lose pixels and look like a misplaced one, so this case gets its
        // own message.
        if (!QRect(QPoint(), canvas->size()).contains(QRect(expected, icon->size())))
            return ::testing::AssertionFailure() << "the icon is not wholly in the canvas at " << expected.x() << ","
                                                 << expected.y();
        QImage own(icon->size(), QImage::Format_ARGB32);
        own.fill(Qt::transparent);
        // The empty flags leave out the widget's background, so pixels the icon does not paint
        // keep alpha 0.
        icon->render(&own, QPoint(), QRegion(), QWidget::RenderFlags());
        std::vector<QPoint> opaque;
        // Only fully opaque pixels are compared, since a half-clear one takes on the colour of the
        // map below it.
        for (int y = 0; y < own.height(); y++)
            for (int x = 0; x < own.width(); x++)
                if (qAlpha(own.pixel(x, y)) == 255)
                    opaque.push_back(QPoint(x, y));
        // With very few pixels, a match could come about by chance at a wrong shift.
        if (opaque.size() < 50)
            return ::testing::AssertionFailure() << "the icon draws " << opaque.size() << " opaque pixels";
        const QPoint origin = canvas->mapToGlobal(expected);
        QPoint best;
        size_t bestCount = 0;
        // The search goes 3 px each way although only 1 is accepted, so that a small misplacement
        // is reported with its distance.
        for (int dy = -3; dy <= 3; dy++)
            for (int dx = -3; dx <= 3; dx++) {
                size_t n = 0;
                for (const QPoint &p : opaque) {
                    const QColor want(own.pixel(p)), got = root_->At(origin + p + QPoint(dx, dy));
                    // The comparison binds last, so n grows by one for each pixel whose red, green
                    // and blue differences add up to 24 or less.
                    n += abs(want.red() - got.red()) + abs(want.green() - got.green()) +
                             abs(want.blue() - got.blue()) <= 24;
                }
                // A tie keeps the shift found first. With no match at all, best stays at (0, 0),
                // and it is the zero count that fails the test below.
                if (n > bestCount) {
                    bestCount = n;
                    best = QPoint(dx, dy);
                }
            }
        // At least nine tenths of the pixels must match: of 200 opaque ones 180 pass and 179 fail.
        // Whole numbers avoid rounding.
        if (abs(best.x()) > 1 || abs(best.y()) > 1 || bestCount * 10 < opaque.size() * 9)
            return ::testing::AssertionFailure() << "icon " << icon->m_nID << " best seen " << best.x() << ","
                                                 << best.y() << " off, " << bestCount << "/" << opaque.size();
        // The picture's mark shows through the icon's clear top-left: the
        // icon sits on the mark as drawn, not only where the canvas says.
        const QPoint inside(2, 2);
        // Were this pixel painted by the icon, the colour read from the screen would say nothing
        // about the mark.
        if (qAlpha(own.pixel(inside)) != 0)
            return ::testing::AssertionFailure() << "the icon's top-left is not clear";
        // The square is 6 px wide at zoom 1 and wider above it, so a point 2 px in from its corner
        // lies inside it even when rounding moves the picture by a pixel.
        const QColor seen = root_->At(origin + inside), want(mark);
        if (abs(seen.red() - want.red()) + abs(seen.green() - want.green()) + abs(seen.blue() - want.blue()) > 24)
            return ::testing::AssertionFailure() << "icon " << icon->m_nID << ": the mark is not under it, "
                                                 << seen.name().toStdString();
        return ::testing::AssertionSuccess();
    }
    // Every mark's icon: its place the mark, its window and its picture on
    // the screen at mark x zoom + offset.
    void CheckIcons(CMapPage &page, const std::string &when)
    {
        SCOPED_TRACE(when);
        CMapStatic &canvas = page.View()->Canvas();
        // Lets queued moves and paints run before the icons' positions are read.
        QApplication::processEvents();
        for (const Mark &m : kMarks) {
            CCameraIcon *icon = canvas.FindIcon(m.ipc);
            ASSERT_NE(nullptr, icon) << m.ipc;
            // The place is in picture pixels and must match exactly, whatever the zoom; the window
            // position below is a rounded product and may be 1 px off.
            EXPECT_EQ(m.at, icon->Place()) << m.ipc;
            const QPoint expected = Expected(canvas, m.at), d = icon->pos() - expected;
            EXPECT_TRUE(abs(d.x()) <= 1 && abs(d.y()) <= 1)
                << "icon " << m.ipc << " at " << icon->x() << "," << icon->y() << ", expected " << expected.x() << ","
                << expected.y();
        }
        bool seen = false;
        // The screen may lag behind the widgets, so new dumps are taken until both icons show. The
        // result is not used: the checks below run on the last dump and give the reason when one
        // fails.
        Grab([&] {
            seen = true;
            for (const Mark &m : kMarks)
                seen = seen && OnScreen(canvas.FindIcon(m.ipc), Expected(canvas, m.at), m.colour);
            return seen;
        });
        for (const Mark &m : kMarks)
            EXPECT_TRUE(OnScreen(canvas.FindIcon(m.ipc), Expected(canvas, m.at), m.colour));
        // Zooming, panning and resizing must not alter the stored place, so hub 0's row still has
        // to read "60,50" for the first mark.
        for (const Mark &m : kMarks)
            EXPECT_EQ(std::to_string(m.at.x()) + "," + std::to_string(m.at.y()),
                      dbs_[0]->Scalar("SELECT CONCAT(MLStartX, ',', MLStartY) FROM orvserver.qmmaplocation WHERE "
                                      "MIPCID = " +
                                      std::to_string(m.ipc)));
    }
    bool Grab(const std::function<bool()> &shown)
    {
        // Each try replaces root_ with a new dump, which OnScreen then reads. The callback runs
        // only on a valid dump.
        return uitest::PumpUntil(
            [&] {
                root_ = std::make_unique<testsupport::XwdDump>(g_Xvfb->Root());
                return root_->valid() && shown();
            },
            5000);
    }
    void StorePicture(int hub, const QByteArray &png)
    {
        // The bytes go in as a hexadecimal literal, so nothing in the PNG needs escaping.
        dbs_[hub]->Sql("INSERT INTO orvserver.qmmap (MFileName, MFileData) VALUES ('127.0.0.1.png', 0x" +
                       png.toHex().toStdString() + ")");
    }

    std::unique_ptr<CMapPage> page_;
    // The latest screen dump; Grab must have run before OnScreen is called.
    std::unique_ptr<testsupport::XwdDump> root_;
    testsupport::TempDir maps_{"mapscreen"};
    uitest::Boxes boxes_;
};

} // namespace

TEST_F(MapScreenE2E, IconsStayOnTheirMarksThroughZoomPanResizeAndARestart)
{
    // Stored before the server is selected, as Select waits for the picture. It is larger than the
    // 1000 x 600 page.
    StorePicture(0, MarkedPicture(1200, 800));
    Select(*page_, ServerItem(*page_, servers_[0]), servers_[0], 0);
    CMapStatic *canvas = &page_->View()->Canvas();
    ASSERT_GT(canvas->width(), 600);

    // A pan and a zoom step, then both cameras dragged onto their marks.
    const QPoint corner(canvas->width() - 20, canvas->height() - 20);
    // Starts near the lower right corner while there are no icons yet, so the drag takes hold of
    // the picture itself.
    uitest::MouseDrag(canvas, corner, corner - QPoint(40, 30));
    ASSERT_EQ(QPoint(-40, -30), canvas->Offset()) << "the pan";
    page_->View()->ZoomIn();
    ASSERT_DOUBLE_EQ(1.25, canvas->Zoom());
    QTreeWidgetItem *north = ServerItem(*page_, servers_[0]);
    // Dropping at the rounded canvas point still gives the exact mark: 50 x 1.25 = 62.5 becomes
    // 63, and 63 / 1.25 = 50.4 rounds back to 50.
    for (const Mark &m : kMarks)
        TreeDrag(*page_, CameraItem(north, m.ipc == 1 ? "door" : "yard"), Expected(*canvas, m.at));
    CheckIcons(*page_, "dropped");

    // The steps build on each other and run in this order. They capture by reference, so the
    // canvas set by the last one is also the one checked after it.
    const struct {
        const char *what;
        std::function<void()> step;
    } steps[] = {
        {"three zoom steps",
         [&] {
             // Takes the zoom from 1.25 to 1.25^4, about 2.44, which puts the second mark some 488
             // x 293 px from the picture's corner.
             for (int i = 0; i < 3; i++)
                 page_->View()->ZoomIn();
         }},
        {"a pan",
         [&] {
             // Measured anew from the canvas as it is now. The drag goes right and down, away from
             // the edges where the first mark would be cut off.
             const QPoint at(canvas->width() - 20, canvas->height() - 20);
             uitest::MouseDrag(canvas, at, at + QPoint(30, 20));
         }},
        {"a resize", [&] { page_->resize(900, 560); }},
        {"actual size", [&] { page_->View()->ZoomActualSize(); }},
        {"the map left and shown again",
         [&] {
             page_->OnKillActive();
             page_->OnSetActive();
         }},
        {"a new frame and page",
         [&] {
             // The page goes before its frame. Nothing is dragged afterwards, so the two icons
             // Select waits for can only come from the stored places.
             page_.reset();
             frame_->Close();
             frame_.reset();
             CMainFrame &frame = MakeFrame();
             frame.Start(true);
             frame.Registry().Load(frame.LocalDB());
             page_ = MakePage(frame, QPoint(0, 0));
             Select(*page_, ServerItem(*page_, servers_[0]), servers_[0], 2);
             // The old canvas went with the old page, so the pointer must be renewed before the
             // loop uses it again.
             canvas = &page_->View()->Canvas();
         }},
    };
    for (const auto &s : steps) {
        const QPoint before = canvas->Offset();
        s.step();
        // A fatal failure in a step's Select only leaves Select; going on would check a page that
        // never loaded.
        if (HasFatalFailure())
            return;
        // Had the drag moved nothing, the icons would still be on their marks and the step would
        // prove nothing.
        if (std::string(s.what) == "a pan")
            EXPECT_NE(before, canvas->Offset()) << "the pan moved the picture";
        CheckIcons(*page_, s.what);
    }
}

// Under ASan the process's resident size is noisy by a few MB only; the
// fault it catches (each step rescaling the whole picture) costs hundreds.
TEST_F(MapScreenE2E, SevenZoomStepsOfALargePictureCostLittleMemory)
{
    const QString path = QString::fromStdString(maps_.path()) + "/large.png";
    {
        // Held in a block of its own, so that its 48 MB (4000 x 3000 x 4 bytes) are released
        // before the first measurement.
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(qRgb(200, 220, 240));
        ASSERT_TRUE(image.save(path, "png"));
    }
    CMapStatic &canvas = page_->View()->Canvas();
    ASSERT_TRUE(canvas.LoadMapImage(path));
    // Paints at once, so that the cost of the first showing is part of the starting value and not
    // charged to the zoom steps.
    canvas.repaint();
    QApplication::processEvents();
    const long long before = VmRssKb();
    ASSERT_GT(before, 0);
    long long most = before;
    for (int i = 0; i < 7; i++) {
        page_->View()->ZoomIn();
        canvas.repaint();
        QApplication::processEvents();
        // Sampled after each step, so memory that a later step gives back still counts.
        most = std::max(most, VmRssKb());
    }
    // Shows that no step was cut short. At 1.25^7, about 4.77, a fully scaled copy would be some
    // 19073 x 14305 pixels, over 1 GB, against the 100 MB allowed below.
    EXPECT_NEAR(std::pow(1.25, 7), canvas.Zoom(), 1e-9);
    RecordProperty("VmRSS_added_kB", std::to_string(most - before));
    EXPECT_LT(most - before, 100 * 1024) << "kB added by seven zoom steps";
}

TEST_F(MapScreenE2E, AMoveSurvivesAnotherClientLeavingTheMap)
{
    StorePicture(0, MarkedPicture(1200, 800));
    // The same places as kMarks, written before the map is opened, so both clients load them as
    // saved icons.
    dbs_[0]->Sql("INSERT INTO orvserver.qmmaplocation (MIPCID, MLStartX, MLStartY) VALUES (1, 60, 50), (2, 200, 120)");
    Select(*page_, ServerItem(*page_, servers_[0]), servers_[0], 2);

    // A second client: a frame of its own over the same databases.
    std::unique_ptr<CClientContext> context(new CClientContext(logs_.path()));
    context->DB().SetPasswordSeal(CPasswordSeal(keyPath_));
    ASSERT_TRUE(Open(context->DB(), "orvclient"));
    context->bLoginSuccess = 1;
    context->bDirect3D = 0;
    context->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
    context->bMapLocked = 0;
    CMainFrame::Options options = options_;
    // The first frame is still running with the port in options_, so the second needs one of its
    // own.
    options.link.settings.udpPort = testsupport::FreePort();
    auto other = std::make_unique<CMainFrame>(*context, options);
    other->Start(true);
    other->Registry().Load(other->LocalDB());
    std::unique_ptr<CMapPage> second = MakePage(*other, QPoint(200, 100));
    // The second client must have loaded door at its old place before the move; only then could
    // its leaving write that place back.
    Select(*second, ServerItem(*second, servers_[0]), servers_[0], 2);

    // The first client moves door; the second, which only looked, leaves.
    CMapStatic &canvas = page_->View()->Canvas();
    CCameraIcon *door = canvas.FindIcon(1);
    ASSERT_NE(nullptr, door);
    // Grip and target are both relative to the icon, so it moves by (100, 70). At zoom 1 that
    // takes the place from (60, 50) to (160, 120).
    uitest::MouseDrag(door, QPoint(10, 10), QPoint(10 + 100, 10 + 70));
    EXPECT_EQ(QPoint(160, 120), door->Place());
    EXPECT_EQ("160,120", dbs_[0]->Scalar("SELECT CONCAT(MLStartX, ',', MLStartY) FROM orvserver.qmmaplocation "
                                         "WHERE MIPCID = 1"));
    second->OnKillActive();
    EXPECT_EQ("160,120", dbs_[0]->Scalar("SELECT CONCAT(MLStartX, ',', MLStartY) FROM orvserver.qmmaplocation "
                                         "WHERE MIPCID = 1"))
        << "leaving the map wrote nothing";
    // The move changed door's row and did not add another.
    EXPECT_EQ("2", dbs_[0]->Scalar("SELECT COUNT(*) FROM orvserver.qmmaplocation"));
    // The new place is checked without a wait, so it has to be read again within this call.
    second->OnSetActive();
    ASSERT_NE(nullptr, second->View()->Canvas().FindIcon(1));
    EXPECT_EQ(QPoint(160, 120), second->View()->Canvas().FindIcon(1)->Place()) << "the second client sees the move";
    // Page, then frame, then context: each was built on the next. The context was declared first
    // and so is destroyed last.
    second.reset();
    other->Close();
    other.reset();

}

TEST_F(MapScreenE2E, AServerKeepsAPlaceOnEachOfTwoGroupMaps)
{
    CMapStatic &canvas = page_->View()->Canvas();
    // north on both group maps, at a place of its own on each.
    const struct {
        int group;
        // A canvas point. The map is neither zoomed nor panned here, so the same numbers are
        // expected as the icon's position and in the database.
        QPoint client;
    } drops[] = {{groups_[0], {100, 80}}, {groups_[1], {300, 200}}};
    for (const auto &d : drops) {
        const QString picture = clientui::CMapViewDlg::GroupMapPath(d.group);
        // SetUp only sets the folder's path. mkpath also succeeds when the folder is already
        // there, as on the second turn.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).path()));
        // Closed at the end of each turn, so the whole picture is on disk before the map is
        // selected.
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(MarkedPicture(800, 600));
    }
    for (const auto &d : drops) {
        // No icons are expected on the second map either, so a place given on the first must not
        // show up there.
        Select(*page_, page_->GroupItem(d.group), -1, 0);
        // North has an item under each group, and the one dragged is that of the group whose map
        // is showing.
        TreeDrag(*page_, ServerItem(*page_, servers_[0], d.group == groups_[0] ? 0 : 1), d.client);
        ASSERT_NE(nullptr, canvas.FindIcon(servers_[0])) << d.group;
    }
    // Places on group maps are in the client's own database, one row per group; a second drop that
    // moved the first row would leave a count of 1.
    EXPECT_EQ("2", Scalar("SELECT COUNT(*) FROM orvclient.qmmaplocation WHERE MNVRID = " + std::to_string(servers_[0])));
    // A loop of its own, run after both drops, so that a second drop overwriting the first would
    // be seen.
    for (const auto &d : drops) {
        SCOPED_TRACE(d.group);
        Select(*page_, page_->GroupItem(d.group), -1, 1);
        CCameraIcon *icon = canvas.FindIcon(servers_[0]);
        ASSERT_NE(nullptr, icon);
        EXPECT_EQ(d.client, icon->pos());
        EXPECT_EQ(std::to_string(d.client.x()) + "," + std::to_string(d.client.y()),
                  Scalar("SELECT CONCAT(MLStartX, ',', MLStartY) FROM orvclient.qmmaplocation WHERE MGroupID = " +
                         std::to_string(d.group) + " AND MNVRID = " + std::to_string(servers_[0])));
    }
}

int main(int argc, char **argv)
{
    // The pages' sizes and positions rely on this screen size, and the colour comparison on its
    // 24-bit depth.
    return RunSuiteOnXvfb(argc, argv, g_Xvfb, g_NoDisplay, {"1280x720x24"});
}
