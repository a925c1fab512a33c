// The map viewer in a plain window against two deskhub processes on
// 127.0.0.1, each on a MariaDB of its own: server map pictures stored
// through the edit dialog (PNG, JPEG, BMP, an animated GIF, 1024 and 1025
// bytes, the server's limit) land in qmmap as the file's bytes and reach a
// second client with an empty cache; a file one byte over, a cut PNG and a
// text named .png are refused with nothing changed; a database stopped in
// the middle of a store gives a message within the time-out and keeps the
// old map; each server keeps its own map, and another client's new picture
// shows at the next selection. The toolbar's commands over the client
// user's authority, the server account, the connection and the lock.
#include <signal.h>
#include <set>
#include <sys/types.h>

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTimer>

#include "CMapEditDlg.h"
#include "CMapStatic.h"
#include "CMapToolbar.h"
#include "CMapViewDlg.h"
#include "MapPictureStore.h"
#include "MapRights.h"
#include "ShellHooks.h"
#include "TwoHubTest.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CMapEditDlg;
using clientui::CMapViewDlg;

namespace {

const char kUser[] = "mapadmin";
const char kPassword[] = "mapPass1";

QByteArray Encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A 2 x 1 BMP of exactly total bytes: the pixels placed at the end, the gap
// before them skipped by the header's pixel offset.
QByteArray PaddedBmp(int total)
{
    QByteArray b(total, '\0');
    auto put32 = [&b](int at, quint32 v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto put16 = [&b](int at, quint16 v) {
        b[at] = static_cast<char>(v & 0xff);
        b[at + 1] = static_cast<char>(v >> 8);
    };
    const int pixels = 8;   // one row of two 24-bit pixels, padded to 4 bytes
    b[0] = 'B';
    b[1] = 'M';
    put32(2, total);
    put32(10, total - pixels);
    put32(14, 40);
    put32(18, 2);
    put32(22, 1);
    put16(26, 1);
    put16(28, 24);
    put32(34, pixels);
    b[total - pixels + 2] = char(0xff);   // the first pixel red (B, G, R)
    return b;
}

// A GIF of one pixel with two frames: red, then blue.
QByteArray AnimatedGif()
{
    const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,   // 1 x 1, a table of two colours
        0xff, 0, 0, 0, 0, 0xff,                                 // red, blue
        0x21, 0xf9, 4, 0, 10, 0, 0, 0,                          // 0.1 s
        0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,   // colour 0
        0x21, 0xf9, 4, 0, 10, 0, 0, 0,
        0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4c, 0x01, 0,   // colour 1
        0x3b};
    return QByteArray(reinterpret_cast<const char *>(gif), sizeof gif);
}

// Every thread of the process in state "T" (stopped by a signal).
bool ProcessStopped(int pid)
{
    const QString tasks = QString("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        QFile f(tasks + "/" + thread + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;   // ended
        const QByteArray stat = f.readAll();
        const int end = stat.lastIndexOf(')');
        if (end < 0 || stat.size() <= end + 2 || stat[end + 2] != 'T')
            return false;
    }
    return !threads.isEmpty();
}

std::string Md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MapPicturesE2E : public TwoHubTest<MapPicturesE2E> {
protected:
    static void SetUpTestSuite()
    {
        StartHubs(kUser, kPassword, [] {
            AddCamera(0, 1, "door");
            AddCamera(1, 1, "gate");
        });
    }
    static void TearDownTestSuite() { StopHubs(); }
    void SetUp() override
    {
        StartFrame(kUser, kPassword, {"orvclient.qmlog"});
        if (HasFatalFailure())
            return;
        for (int i = 0; i < 2; i++) {
            dbs_[i]->Sql("DELETE FROM orvserver.qmmap");
            testsupport::AddUser(*dbs_[i], kUser, kPassword, 0);
        }
        context_->nCmsUserAuthority = 0;
        context_->bMapLocked = 0;
        CMapViewDlg::SetMapFolder(QString::fromStdString(maps_.path()) + "/Image");
        window_ = std::make_unique<QWidget>();
        window_->resize(640, 480);
        view_ = new CMapViewDlg(*frame_, window_.get());
        view_->setGeometry(0, 0, 640, 480);
        view_->OnInitDialog(groups_[0]);
        window_->show();
        clientui::SetFileChooser([this](bool, const QString &) { return chosen_; });
        boxes_.answers["500011"] = BOX_ANSWER_YES;
    }
    void TearDown() override
    {
        SetMapStoreLockedHook(nullptr);
        clientui::SetFileChooser(nullptr);
        window_.reset();
        CMapViewDlg::SetMapFolder(QString());
        TwoHubTest::TearDown();
    }

    QString File(const QString &name, const QByteArray &bytes)
    {
        const QString path = QString::fromStdString(files_.path()) + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The server's map shown, once the loader compared it with the cache
    // (and every earlier question is answered).
    void Show(CMapViewDlg &view, int hub)
    {
        bool checked = false;
        QMetaObject::Connection c = QObject::connect(&view, &CMapViewDlg::MapPictureChecked, [&](int server, int) {
            checked = checked || server == servers_[hub];
        });
        view.ShowServerMap(servers_[hub]);
        EXPECT_TRUE(uitest::PumpUntil([&] { return view.PicturesIdle() && checked; }, 10000))
            << "the loader answers";
        QApplication::processEvents();
        QObject::disconnect(c);
    }
    // The edit dialog over the shown map with path chosen, then OK: true
    // when it closed with a stored picture (the viewer then reloads).
    bool Edit(const QString &path)
    {
        chosen_ = path;
        CMapEditDlg dialog(view_);
        dialog.OnBrowse();
        dialog.OnOK();
        if (dialog.result() != QDialog::Accepted)
            return false;
        view_->ReloadMap();
        return true;
    }
    std::string StoredMd5(int hub) { return dbs_[hub]->Scalar("SELECT MD5(MFileData) FROM orvserver.qmmap"); }
    MapDbEndpoint Endpoint(int hub)
    {
        return MapDbEndpoint{"127.0.0.1", dbs_[hub]->port(), "root", dbs_[hub]->password()};
    }

    uitest::Boxes boxes_;
    testsupport::TempDir files_{"mapfiles"};
    testsupport::TempDir maps_{"mapcache"};   // the case's own map folder
    QString chosen_;
    std::unique_ptr<QWidget> window_;
    CMapViewDlg *view_ = nullptr;
};

} // namespace

TEST_F(MapPicturesE2E, ServerMapsHoldTheFilesBytesAndReachAClientWithAnEmptyCache)
{
    std::string error;
    const long long limit = MapPictureLimit(Endpoint(0), &error);
    ASSERT_EQ(16LL * 1024 * 1024 - 1024 * 1024, limit) << "the installed max_allowed_packet less 1 MiB " << error;
    const struct {
        const char *name;
        QByteArray bytes;
        int width;
        QRgb first;   // the top-left pixel shown
    } cases[] = {
        {"plan.png", Encoded(Filled(64, 48, Qt::red), "png"), 64, qRgb(255, 0, 0)},
        {"plan.jpg", Encoded(Filled(40, 30, Qt::blue), "jpg"), 40, 0},
        {"plan.bmp", Encoded(Filled(33, 20, Qt::green), "bmp"), 33, qRgb(0, 255, 0)},
        {"anim.gif", AnimatedGif(), 1, qRgb(255, 0, 0)},
        {"k1024.bmp", PaddedBmp(1024), 2, qRgb(255, 0, 0)},
        {"k1025.bmp", PaddedBmp(1025), 2, qRgb(255, 0, 0)},
        {"limit.bmp", PaddedBmp(static_cast<int>(limit)), 2, qRgb(255, 0, 0)},
    };
    Show(*view_, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Edit(File(c.name, c.bytes)));
        EXPECT_EQ("1", dbs_[0]->Scalar("SELECT COUNT(*) FROM orvserver.qmmap"));
        EXPECT_EQ(std::to_string(c.bytes.size()), dbs_[0]->Scalar("SELECT LENGTH(MFileData) FROM orvserver.qmmap"));
        EXPECT_EQ(Md5(c.bytes), StoredMd5(0)) << "the file's bytes, not a conversion";
        EXPECT_EQ("127.0.0.1." + QFileInfo(c.name).suffix().toStdString(),
                  dbs_[0]->Scalar("SELECT MFileName FROM orvserver.qmmap"));
        ASSERT_TRUE(view_->Canvas().HasImage());
        EXPECT_EQ(c.width, view_->Canvas().Picture()->GetWidth());
        EXPECT_TRUE(ReadAll(view_->ServerMapPath(servers_[0])) == c.bytes) << "the cache follows";
        if (c.first)
            EXPECT_EQ(c.first, view_->Canvas().Picture()->Bitmap().pixel(0, 0) | 0xff000000);

        // A second client with an empty cache.
        ASSERT_TRUE(QFile::remove(view_->ServerMapPath(servers_[0])));
        {
            CMapViewDlg second(*frame_, window_.get());
            second.resize(320, 240);
            second.OnInitDialog(groups_[1]);
            Show(second, 0);
            ASSERT_TRUE(second.Canvas().HasImage());
            EXPECT_EQ(c.width, second.Canvas().Picture()->GetWidth());
        }
        EXPECT_TRUE(ReadAll(view_->ServerMapPath(servers_[0])) == c.bytes);
        // Written under another name and renamed: nothing left beside it.
        const QString cache = QFileInfo(view_->ServerMapPath(servers_[0])).fileName();
        EXPECT_EQ(QStringList{cache}, QDir(CMapViewDlg::MapFolder()).entryList({cache + "*"}, QDir::Files | QDir::Hidden));
    }
}

TEST_F(MapPicturesE2E, RefusedFilesAndAStoppedDatabaseChangeNothing)
{
    Show(*view_, 0);
    const QByteArray old = Encoded(Filled(50, 50, Qt::red), "png");
    ASSERT_TRUE(Edit(File("old.png", old)));
    std::string error;
    const long long limit = MapPictureLimit(Endpoint(0), &error);
    const QByteArray png = Encoded(Filled(300, 200, Qt::blue), "png");
    const struct {
        const char *name;
        QByteArray bytes;
        const char *box;
    } refused[] = {
        {"over.bmp", PaddedBmp(static_cast<int>(limit) + 1), "500010"},
        {"cut.png", png.left(png.size() / 2), "500014"},
        {"notes.png", "these are notes, not a picture\n", "500014"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        boxes_.Clear();
        EXPECT_FALSE(Edit(File(r.name, r.bytes)));
        EXPECT_TRUE(boxes_.Saw(r.box));
        EXPECT_EQ(Md5(old), StoredMd5(0));
        EXPECT_TRUE(ReadAll(view_->ServerMapPath(servers_[0])) == old);
        ASSERT_TRUE(view_->Canvas().HasImage());
        EXPECT_EQ(50, view_->Canvas().Picture()->GetWidth());
    }

    // The database stops while the store holds the lock.
    const int pid = dbs_[0]->pid();
    ASSERT_GT(pid, 0);
    // Stopped for certain before the statement goes: a signal takes its
    // time to reach every thread, and a statement the database answered
    // before that would be stored.
    SetMapStoreLockedHook([pid] {
        kill(pid, SIGSTOP);
        testsupport::WaitFor([pid] { return ProcessStopped(pid); }, std::chrono::seconds(2));
    });
    boxes_.Clear();
    QElapsedTimer clock;
    clock.start();
    const bool stored = Edit(File("new.png", png));
    const qint64 took = clock.elapsed();
    kill(pid, SIGCONT);
    SetMapStoreLockedHook(nullptr);
    EXPECT_FALSE(stored);
    EXPECT_TRUE(boxes_.Saw("500015"));
    EXPECT_LT(took, 6500) << "the 5 s time-out, not the operating system's";
    EXPECT_EQ(Md5(old), StoredMd5(0)) << "the old map kept";
    EXPECT_TRUE(ReadAll(view_->ServerMapPath(servers_[0])) == old);
    EXPECT_EQ(50, view_->Canvas().Picture()->GetWidth());
    // The server takes pictures again.
    boxes_.Clear();
    EXPECT_TRUE(Edit(File("new.png", png)));
    EXPECT_EQ(Md5(png), StoredMd5(0));
}

TEST_F(MapPicturesE2E, EachServerKeepsItsMapAndAnotherClientsPictureShowsAtTheNextSelection)
{
    const QByteArray north = Encoded(Filled(70, 10, Qt::red), "png");
    const QByteArray south = Encoded(Filled(90, 10, Qt::blue), "jpg");
    Show(*view_, 0);
    ASSERT_TRUE(Edit(File("n.png", north)));
    Show(*view_, 1);
    EXPECT_FALSE(view_->Canvas().HasImage());
    ASSERT_TRUE(Edit(File("s.jpg", south)));
    EXPECT_NE(view_->ServerMapPath(servers_[0]), view_->ServerMapPath(servers_[1]));
    Show(*view_, 0);
    EXPECT_EQ(70, view_->Canvas().Picture()->GetWidth());
    Show(*view_, 1);
    EXPECT_EQ(90, view_->Canvas().Picture()->GetWidth());
    EXPECT_EQ(Md5(north), StoredMd5(0));
    EXPECT_EQ(Md5(south), StoredMd5(1));

    // Another client stores a new picture on north, then deletes south's.
    const QByteArray newer = Encoded(Filled(110, 10, Qt::green), "bmp");
    ASSERT_EQ(MapStore::Stored, StoreMapPicture(Endpoint(0), "127.0.0.1.bmp", newer.toStdString()).status);
    dbs_[1]->Sql("DELETE FROM orvserver.qmmap");
    Show(*view_, 0);
    ASSERT_TRUE(view_->Canvas().HasImage());
    EXPECT_EQ(110, view_->Canvas().Picture()->GetWidth());
    EXPECT_TRUE(ReadAll(view_->ServerMapPath(servers_[0])) == newer);
    Show(*view_, 1);
    EXPECT_FALSE(view_->Canvas().HasImage());
    EXPECT_FALSE(QFile::exists(view_->ServerMapPath(servers_[1])));

    // Deleting the shown map empties the server's table and the cache.
    Show(*view_, 0);
    boxes_.answers["500003"] = BOX_ANSWER_YES;
    EXPECT_EQ(1, view_->DeleteMap());
    EXPECT_EQ("0", dbs_[0]->Scalar("SELECT COUNT(*) FROM orvserver.qmmap"));
    EXPECT_FALSE(QFile::exists(view_->ServerMapPath(servers_[0])));
    EXPECT_FALSE(view_->Canvas().HasImage());

    // A group map's picture is its file in the map folder, bytes as chosen.
    view_->ShowGroupMap(groups_[1]);
    ASSERT_TRUE(Edit(File("g.gif", AnimatedGif())));
    EXPECT_TRUE(ReadAll(CMapViewDlg::GroupMapPath(groups_[1])) == AnimatedGif());
    ASSERT_TRUE(view_->Canvas().HasImage());
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MFun = 15 AND MObject = 3 AND MDetail = 'G2'"));
}

TEST_F(MapPicturesE2E, ToolbarCommandsByRightsConnectionAndLock)
{
    // The outcome of a command: the box it showed, "edit" for the edit
    // dialog, "zoom" for a zoom step, "" for nothing.
    auto run = [this](int command) -> std::string {
        boxes_.Clear();
        std::string seen;
        const double zoom = view_->Canvas().Zoom();
        QTimer::singleShot(0, [&seen] {
            if (QDialog *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                seen = "edit";
                d->reject();
            }
        });
        view_->Toolbar().OnCommand(command);
        uitest::Pump(20);
        if (!seen.empty())
            return seen;
        if (view_->Canvas().Zoom() != zoom) {
            view_->Canvas().ZoomActualSize();
            return "zoom";
        }
        return boxes_.shown.empty() ? "" : boxes_.shown.front();
    };
    Show(*view_, 0);
    ASSERT_TRUE(Edit(File("t.png", Encoded(Filled(800, 600, Qt::red), "png"))));
    auto deleteLogs = [this] { return Scalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MFun = 16"); };

    const std::string server = std::to_string(servers_[0]);
    const struct {
        const char *what;
        int cms;
        int account;   // -1 no account of the server row's name
        int status;
        int locked;
        const char *edit, *delMap, *delIcon, *zoom;
        bool logRow;
    } cases[] = {
        {"administrators", 0, 0, 1, 0, "edit", "500003", "500001", "zoom", true},
        {"operator account", 0, 1, 1, 0, "edit", "500003", "500001", "zoom", true},
        {"viewer account", 0, 2, 1, 0, "900143", "900143", "900143", "zoom", true},
        {"account unreadable", 0, -1, 1, 0, "900143", "900143", "900143", "zoom", true},
        {"client operator", 1, 0, 1, 0, "900143", "900143", "900143", "zoom", false},
        {"client viewer", 2, 0, 1, 0, "900143", "900143", "900143", "zoom", false},
        {"server off line", 0, 0, -1, 0, "900109", "900109", "", "zoom", false},
        {"locked", 0, 0, 1, 1, "900096", "900096", "900096", "zoom", false},
        {"locked viewer", 2, 0, 1, 1, "900143", "900143", "900143", "zoom", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        context_->nCmsUserAuthority = c.cms;
        context_->bMapLocked = c.locked;
        dbs_[0]->Sql("UPDATE orvserver.qmuser SET MAuthority = " + std::to_string(std::max(c.account, 0)));
        db_->Sql(std::string("UPDATE orvclient.qmnvr SET MNvrUser = '") + (c.account < 0 ? "nobody" : kUser) +
                 "', MStatus = " + std::to_string(c.status) + " WHERE MNvrID = " + server);
        const std::string before = deleteLogs();
        EXPECT_EQ(c.edit, run(MAP_TB_EDIT));
        EXPECT_EQ(c.delMap, run(MAP_TB_DELETE_MAP)) << "answered No";
        EXPECT_EQ(std::to_string(std::stoi(before) + (c.logRow ? 1 : 0)), deleteLogs());
        EXPECT_EQ(c.delIcon, run(MAP_TB_DELETE_ICON));
        for (int zoom : {MAP_TB_ZOOM_IN, MAP_TB_ZOOM_OUT})
            EXPECT_EQ(c.zoom, run(zoom));
    }
    db_->Sql("UPDATE orvclient.qmnvr SET MNvrUser = '" + std::string(kUser) + "', MStatus = 1 WHERE MNvrID = " +
             server);
    // A group map needs only the client user's right; without a picture
    // delete says so, after its log row.
    context_->nCmsUserAuthority = 0;
    context_->bMapLocked = 0;
    view_->ShowGroupMap(groups_[0]);
    const std::string before = deleteLogs();
    EXPECT_EQ("500002", run(MAP_TB_DELETE_MAP));
    EXPECT_EQ(std::to_string(std::stoi(before) + 1), deleteLogs());
    EXPECT_EQ("G1", Scalar("SELECT MDetail FROM orvclient.qmlog WHERE MFun = 16 ORDER BY MLogID DESC LIMIT 1"));
    EXPECT_EQ("3", Scalar("SELECT MObject FROM orvclient.qmlog WHERE MFun = 16 ORDER BY MLogID DESC LIMIT 1"));
    EXPECT_EQ("edit", run(MAP_TB_EDIT));
    context_->nCmsUserAuthority = 1;
    EXPECT_EQ("900143", run(MAP_TB_EDIT));
}

TEST_F(MapPicturesE2E, TheChosenFilesSizeRules)
{
    // Sparse files: only their length counts here.
    const struct {
        const char *name;
        qint64 size;
        const char *box;   // "" accepted
    } cases[] = {
        {"plan.jpg", 31457280, ""},
        {"plan.jpg", 32505856, "500013"},
        {"plan.JPG", 32505856, ""},
        {"plan.jpeg", 32505856, ""},
        {"plan.png", 209715200, ""},
        {"plan.png", 210763776, "500010"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        chosen_ = QString::fromStdString(files_.path()) + "/" + c.name;
        QFile f(chosen_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(c.size));
        f.close();
        boxes_.Clear();
        CMapEditDlg dialog(view_);
        dialog.OnBrowse();
        EXPECT_EQ(c.box[0] ? QString() : chosen_, dialog.Path());
        EXPECT_EQ(c.box[0] ? std::vector<std::string>{c.box} : std::vector<std::string>{}, boxes_.shown);
        QFile::remove(chosen_);
    }
    // A folder whose name ends in .jpg puts its files under the JPEG rule.
    QDir(QString::fromStdString(files_.path())).mkdir("maps.jpg");
    chosen_ = QString::fromStdString(files_.path()) + "/maps.jpg/plan.png";
    QFile f(chosen_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(32505856));
    f.close();
    boxes_.Clear();
    CMapEditDlg dialog(view_);
    dialog.OnBrowse();
    EXPECT_TRUE(boxes_.Saw("500013"));
    // A quote typed into the dialog is refused.
    boxes_.Clear();
    QTest::keyClick(&dialog, '\'');
    EXPECT_TRUE(boxes_.Saw("900059"));
}

TEST_F(MapPicturesE2E, TheLoaderFillsTheCacheOfEveryConnectedServerWhenTheViewerStarts)
{
    const QByteArray pictures[2] = {Encoded(Filled(12, 12, Qt::red), "png"), Encoded(Filled(14, 14, Qt::blue), "bmp")};
    for (int hub = 0; hub < 2; hub++)
        ASSERT_EQ(MapStore::Stored,
                  StoreMapPicture(Endpoint(hub), "127.0.0.1.png", pictures[hub].toStdString()).status);
    std::set<int> checked;
    CMapViewDlg viewer(*frame_, window_.get());
    QObject::connect(&viewer, &CMapViewDlg::MapPictureChecked, [&](int server, int) { checked.insert(server); });
    viewer.OnInitDialog(groups_[0]);
    EXPECT_TRUE(uitest::PumpUntil([&] { return checked.size() == 2; }, 10000)) << "no server map selected";
    for (int hub = 0; hub < 2; hub++)
        EXPECT_TRUE(ReadAll(viewer.ServerMapPath(servers_[hub])) == pictures[hub]) << hub;
}
