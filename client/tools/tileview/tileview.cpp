// tileview: N video tiles of one camera URL or one file in a grid.
//
//   tileview [--gl | --raster] [-n N] [--columns C] [--size WxH] [--seconds S]
//            [--no-stream-info] [--aspect M] URL|FILE
//
//   --gl, --raster  the surface (default: OpenGL when a context can be made)
//   -n N            tiles (default 1); each tile opens its own stream of URL,
//                   or plays FILE
//   --columns C     tiles per row (default: the smallest square that holds N)
//   --size WxH      the window's client size (default 960x540)
//   --seconds S     quits after S seconds and prints the tiles' counts
//   --aspect M      the tiles' aspect mode (-1 frame, 0 fill, 1 16:9, 2 4:3, 3 3:2)
//
// At the end one line per run: "tiles N surface gl|raster shown F dropped D
// written W seconds S cpu C maxrss K", F the frames painted, D those replaced
// in a slot before they were painted, W the frames that reached the slots, C
// this process's CPU seconds (user + system) and K its peak memory in KiB.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "CCameraCtrl.h"
#include "CClientContext.h"
#include "CVideoTile.h"
#include "CameraManagers.h"
#include "CamlinkTileCamera.h"
#include "IpCamera.h"
#include "IpCameraManager.h"

namespace {

struct Options {
    int surface = -1;   // -1 by the probe
    int tiles = 1;
    int columns = 0;
    int width = 960, height = 540;
    double seconds = 0;
    bool streamInfo = true;
    int aspect = 0;
    std::string source;
};

int Usage()
{
    fprintf(stderr, "usage: tileview [--gl | --raster] [-n N] [--columns C] [--size WxH] [--seconds S]\n"
                    "                [--no-stream-info] [--aspect M] URL|FILE\n");
    return 2;
}

bool Parse(int argc, char **argv, Options *o)
{
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--gl")
            o->surface = clientui::TILE_GL;
        else if (a == "--raster")
            o->surface = clientui::TILE_RASTER;
        else if (a == "-n" && more)
            o->tiles = atoi(argv[++i]);
        else if (a == "--columns" && more)
            o->columns = atoi(argv[++i]);
        else if (a == "--size" && more) {
            if (sscanf(argv[++i], "%dx%d", &o->width, &o->height) != 2)
                return false;
        } else if (a == "--seconds" && more)
            o->seconds = atof(argv[++i]);
        else if (a == "--no-stream-info")
            o->streamInfo = false;
        else if (a == "--aspect" && more)
            o->aspect = atoi(argv[++i]);
        else if (!a.empty() && a[0] != '-' && o->source.empty())
            o->source = a;
        else
            return false;
    }
    return !o->source.empty() && o->tiles >= 1 && o->tiles <= 256 && o->width > 0 && o->height > 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!Parse(argc, argv, &o))
        return Usage();
    // A tile moved to another window keeps its textures.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The tiles read the stream-information switch from the process's
    // context; without one they show it. Its text log goes to a folder of
    // this run's own.
    QTemporaryDir logs;
    std::unique_ptr<clientcore::CClientContext> context;
    if (!o.streamInfo && logs.isValid()) {
        context = std::make_unique<clientcore::CClientContext>(logs.filePath(QStringLiteral("Logs")).toStdString());
        context->bShowStreamInfo = 0;
    }
    if (o.surface < 0)
        o.surface = clientui::IsGlEnable() == 0 ? clientui::TILE_GL : clientui::TILE_RASTER;
    if (clientcore::StartCameraManagers() != 0) {
        fprintf(stderr, "tileview: the camera managers did not start\n");
        return 1;
    }
    const bool live = o.source.compare(0, 7, "rtsp://") == 0 || o.source.compare(0, 7, "http://") == 0;
    const int columns = o.columns > 0 ? o.columns : int(ceil(sqrt(double(o.tiles))));

    QWidget window;
    window.setWindowTitle(QStringLiteral("tileview"));
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    std::vector<clientui::CVideoTile *> tiles;
    std::vector<std::unique_ptr<clientcore::CamlinkTileCamera>> cameras;
    int failed = 0;
    for (int i = 0; i < o.tiles; i++) {
        auto *tile = new clientui::CVideoTile(o.surface, nullptr, &window);
        tile->Ctrl().SetAspectMode(o.aspect);
        grid->addWidget(tile, i / columns, i % columns);
        tiles.push_back(tile);
        if (!live)
            continue;
        camlink::CIpCamera *camera = clientcore::AddTileCamera(clientcore::LiveCameraManager(), i,
                                                                (L"tile " + std::to_wstring(i + 1)).c_str(),
                                                                "127.0.0.1");
        if (!camera || camera->OpenMainStreamVideo(o.source.c_str(), o.surface) != 0) {
            failed++;
            continue;
        }
        cameras.push_back(std::make_unique<clientcore::CamlinkTileCamera>(camera));
        tile->Ctrl().SetCameraName(("tile " + std::to_string(i + 1)).c_str());
        tile->Ctrl().AttachCamera(o.source.c_str(), cameras.back().get(), 0);
    }
    window.resize(o.width, o.height);
    window.show();
    // The sizes are known once shown: then the streams start (or the files play).
    QTimer::singleShot(0, [&] {
        for (clientui::CVideoTile *tile : tiles) {
            if (live)
                tile->Ctrl().StartVideo(clientcore::STREAM_MAIN, 0);
            else if (tile->Ctrl().PlayFile(o.source.c_str(), 0) != 0)
                failed++;
        }
        if (failed)
            fprintf(stderr, "tileview: %d of %d tiles did not open %s\n", failed, o.tiles,
                    live ? "the stream" : o.source.c_str());
    });
    QElapsedTimer clock;
    clock.start();
    if (o.seconds > 0)
        QTimer::singleShot(int(o.seconds * 1000), &app, &QApplication::quit);
    const int rc = app.exec();

    uint64_t shown = 0, dropped = 0, written = 0;
    for (clientui::CVideoTile *tile : tiles) {
        shown += tile->Ctrl().FramesShown();
        dropped += tile->Ctrl().Slot().Dropped();
        written += tile->Ctrl().Slot().Written();
        if (live)
            tile->Ctrl().DetachCamera();
        else
            tile->Ctrl().StopPlayFile();
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    printf("tiles %d surface %s shown %llu dropped %llu written %llu seconds %.1f cpu %.2f maxrss %ld\n", o.tiles,
           o.surface == clientui::TILE_GL ? "gl" : "raster", (unsigned long long)shown, (unsigned long long)dropped,
           (unsigned long long)written, clock.elapsed() / 1000.0, cpu, usage.ru_maxrss);
    fflush(stdout);
    cameras.clear();
    clientcore::StopCameraManagers();
    return failed ? 1 : rc;
}
