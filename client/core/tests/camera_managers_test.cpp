// The client's live and playback camera managers as the start and the exit
// make and end them, and the wide-name camera creation.
#include <gtest/gtest.h>

#include "CameraManagers.h"
#include "CamlinkTileCamera.h"
#include "IpCamera.h"
#include "IpCameraManager.h"
#include "RecordPlayer.h"

namespace {

using namespace clientcore;

TEST(CameraManagers, StartAddsCamerasByChannelAndExitRemovesThem)
{
    EXPECT_EQ(nullptr, AddTileCamera(LiveCameraManager(), 3, L"before the start", "10.0.0.3"));
    ASSERT_EQ(0, StartCameraManagers());
    EXPECT_EQ(-1, StartCameraManagers()) << "made once";
    ASSERT_NE(nullptr, LiveCameraManager());
    ASSERT_NE(nullptr, PlayCameraManager());
    EXPECT_NE(LiveCameraManager(), PlayCameraManager());
    EXPECT_EQ(camlink::InterfaceForm::Later, camlink::CRecordPlayer::GetProcessForm()) << "set before any player";

    camlink::CIpCamera *camera = AddTileCamera(LiveCameraManager(), 3, L"Caf\u00e9 door", "10.0.0.3");
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(3, camera->m_nId);
    EXPECT_EQ(camlink::InterfaceForm::Later, camera->GetForm());
    EXPECT_STREQ("10.0.0.3", camera->m_szIpAddr);
    EXPECT_EQ(camera, LiveCameraManager()->GetIpCamera(3));
    EXPECT_EQ(nullptr, AddTileCamera(LiveCameraManager(), 3, L"again", "10.0.0.3")) << "one camera per channel";
    EXPECT_EQ(nullptr, PlayCameraManager()->GetIpCamera(3));
    {
        CamlinkTileCamera adapter(camera);
        EXPECT_EQ(3, adapter.GetCameraId());
        EXPECT_EQ("10.0.0.3", adapter.GetIpText());
        EXPECT_EQ(-1, adapter.GetRecordState());
        adapter.SetRecordState(4);
        EXPECT_EQ(4, adapter.GetRecordState());
        EXPECT_EQ(-1, adapter.SetDecodeEnable(true, true)) << "no stream open";
    }
    ApplySmoothMode(1);

    StopCameraManagers();
    EXPECT_EQ(nullptr, LiveCameraManager());
    EXPECT_EQ(nullptr, PlayCameraManager());
    StopCameraManagers();
    ASSERT_EQ(0, StartCameraManagers()) << "made again after the exit";
    StopCameraManagers();
}

} // namespace
