// The camera pop-up on a fake camera: the alarm's sound by MAlarmAudio and
// its frame, the two callers' layouts and what each hears of the close, and
// the camera given back however the window goes.
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "CMapIconCamera.h"
#include "CVideoTile.h"
#include "ClientDBTest.h"
#include "FakeTileCamera.h"
#include "LocalParams.h"
#include "RecordingAlarmSound.h"

using clientcore::ITileCamera;
using clientui::CMapIconCamera;
using clientui::CMapPopupOwner;
using tiletest::FakeTileCamera;

namespace {

class RecordingOwner : public CMapPopupOwner {
public:
    void PopupClosed(CMapIconCamera *popup) override { closed.push_back(popup); }
    std::vector<CMapIconCamera *> closed;
};

class MapIconCamera : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        if (HasFatalFailure())
            return;
        Empty({"orvclient.qmparam"});
    }
    QColor Frame(CMapIconCamera &popup) { return QColor(popup.grab().toImage().pixel(0, 0)); }
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(MapIconCamera, AlarmSoundsByTheSettingAndTurnsTheFrameRed)
{
    const QString folder = QCoreApplication::applicationDirPath();
    struct Case {
        int audio;
        QString played;   // empty: no sound
    };
    const Case cases[] = {
        {0, QString()},
        {1, folder + "/AlarmAudio1.wav"},
        {2, folder + "/AlarmAudio2.wav"},
        {3, "/sounds/bell.wav"},
        {7, QString()},
    };
    ASSERT_EQ(0, WriteParamText(local_, "MAlarmAudioPath", "/sounds/bell.wav"));
    for (const Case &c : cases) {
        RecordingAlarmSound sound;
        ASSERT_EQ(0, WriteParamInt(local_, "MAlarmAudio", c.audio));
        CMapIconCamera popup(local_, clientui::TILE_RASTER);
        EXPECT_EQ(QColor(80, 80, 80), Frame(popup)) << c.audio;
        popup.OnAlarmStart();
        EXPECT_TRUE(popup.Alarm());
        EXPECT_EQ(QColor(255, 0, 0), Frame(popup)) << c.audio;
        // Queued, as the canvas passes a camera's alarm on.
        QMetaObject::invokeMethod(&popup, "OnAlarmStart", Qt::QueuedConnection);
        QCoreApplication::processEvents();
        const QStringList expected = c.played.isEmpty() ? QStringList() : QStringList(2, c.played);
        EXPECT_EQ(expected, sound.played) << c.audio;
    }
}

TEST_F(MapIconCamera, TheCloseReachesItsCallerAndGivesTheCameraBack)
{
    FakeTileCamera camera;
    // From a map: no pin, no countdown; the icon hears of the close, once.
    RecordingOwner owner;
    QPointer<CMapIconCamera> fromMap = new CMapIconCamera(local_, clientui::TILE_RASTER, &owner);
    QSignalSpy mapSpy(fromMap.data(), &CMapIconCamera::popupClosed);
    fromMap->SetTitle("gate");
    fromMap->SetCameraInfo(&camera, 4);
    fromMap->show();
    EXPECT_FALSE(fromMap->PinButton()->isVisible());
    EXPECT_EQ(QRect(1, 1 + MAP_POPUP_CAPTION_HEIGHT, 318, 178 - MAP_POPUP_CAPTION_HEIGHT), fromMap->Tile()->geometry());
    EXPECT_TRUE(camera.IsExistCallback());
    EXPECT_TRUE(camera.DecodingAny());
    fromMap->close();
    fromMap->close();
    ASSERT_EQ(1u, owner.closed.size());
    EXPECT_EQ(0, mapSpy.count());
    Settle();
    EXPECT_TRUE(fromMap.isNull()) << "it deletes itself";
    EXPECT_FALSE(camera.IsExistCallback());
    EXPECT_FALSE(camera.DecodingAny());

    // An alarm pop-out: the pin, and 0xD05 with the channel and camera.
    QPointer<CMapIconCamera> popOut = new CMapIconCamera(local_, clientui::TILE_RASTER);
    QSignalSpy spy(popOut.data(), &CMapIconCamera::popupClosed);
    popOut->SetCameraInfo(&camera, 9);
    popOut->show();
    EXPECT_TRUE(popOut->PinButton()->isVisible());
    EXPECT_EQ(QString(), popOut->CaptionText()) << "a camera without a name";
    QTest::mouseClick(popOut->CloseButton(), Qt::LeftButton);
    ASSERT_EQ(1, spy.count());
    EXPECT_EQ(9, spy.at(0).at(0).toInt());
    EXPECT_EQ(static_cast<ITileCamera *>(&camera), spy.at(0).at(1).value<ITileCamera *>());
    Settle();
    EXPECT_TRUE(popOut.isNull());
    EXPECT_FALSE(camera.IsExistCallback());

    // The icon goes first: it forgets the pop-up's owner and deletes it; the
    // camera is let go all the same.
    auto *orphan = new CMapIconCamera(local_, clientui::TILE_RASTER, &owner);
    orphan->SetCameraInfo(&camera, 4);
    orphan->ForgetOwner();
    delete orphan;
    EXPECT_EQ(1u, owner.closed.size());
    EXPECT_FALSE(camera.IsExistCallback());
    EXPECT_FALSE(camera.DecodingAny());
}

} // namespace
