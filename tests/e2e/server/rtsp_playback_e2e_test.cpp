// The playback module inside a real deskhub: a client's request opens a
// recording as "single<slot>" on the server's RTSP server, and the player goes
// when the client logs out or is dropped for silence.
#include <gtest/gtest.h>

#include "DeskhubProcess.h"

using namespace e2e;

namespace {

const char *kHost = "127.0.0.1";

class RtspPlaybackE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string out;
        ASSERT_EQ(testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc2=size=320x240:rate=25", "-t", "20", "-c:v", "libx264", "-preset",
                                           "ultrafast", "-g", "25", "-bf", "0", "-pix_fmt", "yuv420p",
                                           storage / "clip.avi"},
                                          &out, std::chrono::seconds(60)),
                  0)
            << out;
        Db().Sql("TRUNCATE orvserver.qmrecordfile");
        Db().Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, MStartDate, "
                 "MStopDate, MIPCID, MType) VALUES (1, 'clip.avi', " + Quote("C:\\clip.avi") +
                 ", 20, '2026-12-21 10:00:00', '2026-12-21 10:00:20', 1, 4)");
        FreshServerPort();
        AddUser("pb_user", "pl4yPass", 0);
        ASSERT_TRUE(server.Start({{"DESKHUB_DRIVE_C", storage.path()}, {"DESKHUB_DEAD_CLIENT_CHECKS", "4"}}))
            << server.Log();
    }
    void TearDown() override
    {
        server.Stop();
        Db().Sql("TRUNCATE orvserver.qmrecordfile");
    }
    // The slot of the opened single playback, or -1 when no answer came.
    int Open(TestClient &client)
    {
        client.Send(kHost, server.port(), EncodeOpenPlayback("2026-12-21 10:00:05", 1, 0));
        Datagram d = client.Expect({SRV_PLAYBACK_OPENED}, 5000);
        return d.size() == SIZE_PLAYBACK_OPENED ? GetInt(d.data(), (int)d.size(), off::PO_SLOT) : -1;
    }
    int Describe(int slot)
    {
        return RtspStatus("DESCRIBE", server.rtspPort(), "single" + std::to_string(slot), "pb_user", "pl4yPass");
    }
    testsupport::TempDir storage{"pbstore"};
    DeskhubProcess server;
};

TEST_F(RtspPlaybackE2E, PlayerIsPublishedAndGoesAtLogoutAndAtSilence)
{
    TestClient leaving;
    ASSERT_EQ(leaving.Login(kHost, server.port(), "pb_user", "pl4yPass"), SRV_LOGIN_SUCCESS);
    int slot = Open(leaving);
    ASSERT_GE(slot, 0) << server.Log();
    leaving.Send(kHost, server.port(), EncodeCodeOnly(CLT_LIVENESS));
    EXPECT_EQ(Describe(slot), 200);
    leaving.Send(kHost, server.port(), EncodeLogout("pb_user"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return Describe(slot) == 404; }, std::chrono::seconds(10)));

    TestClient silent;
    ASSERT_EQ(silent.Login(kHost, server.port(), "pb_user", "pl4yPass"), SRV_LOGIN_SUCCESS);
    slot = Open(silent);
    ASSERT_GE(slot, 0) << server.Log();
    EXPECT_EQ(Describe(slot), 200);
    // No liveness from here on: the client is dropped and its player with it.
    EXPECT_TRUE(testsupport::WaitFor([&] { return Describe(slot) == 404; }, std::chrono::seconds(20)));
    EXPECT_FALSE(silent.IsServed(kHost, server.port()));
}

} // namespace
