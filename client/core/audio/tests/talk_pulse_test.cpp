// Talk to a camera: a 1 kHz tone played into the sound server's microphone
// sink is captured through ALSA, passes the echo canceller and the talk
// queue, goes out as mu-law RTP of a SIP call, and baresip (the answering
// camera) decodes it: its dump of what it received is 1 kHz within 1 % and
// at the tone's level within 3 dB.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <math.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include <mutex>
#include <string.h>
#include <thread>

#include "AudioSignals.h"
#include "CQmSipClientManager.h"
#include "CVdSound.h"
#include "PulsePeer.h"
#include "TalkAudio.h"

using namespace std::chrono;
using namespace audiotest;
using voiplink::CQmSipClient;
using voiplink::CQmSipClientManager;

namespace {

// baresip as the camera: account 065, answers at once, plays what it
// receives into the "camera" sink and dumps it to a WAV file.
class Baresip {
public:
    explicit Baresip(const PulsePeer &pulse) : dir_("baresip"), pulse_(pulse) {}
    ~Baresip() { proc_.Stop(SIGKILL, seconds(5)); }

    bool Start()
    {
        port_ = testsupport::FreePort();
        WriteWav(dir_ / "tone8k.wav", Tone(400, 3000, 60 * 8000));
        testsupport::WriteFile(dir_ / "config",
                               "poll_method epoll\n"
                               "sip_listen 127.0.0.1:" + std::to_string(port_) + "\n"
                               "net_interface 127.0.0.1\n"
                               "audio_player alsa,pulse\n"
                               "audio_source aufile," + dir_ / "tone8k.wav" + "\n"
                               "audio_alert aubridge,nil\n"
                               "module_path /usr/lib/baresip/modules\n"
                               "module g711.so\nmodule aufile.so\nmodule aubridge.so\nmodule alsa.so\n"
                               "module sndfile.so\nmodule account.so\nmodule menu.so\n"
                               "snd_path " + dir_.path() + "\n");
        testsupport::WriteFile(dir_ / "accounts", "<sip:065@127.0.0.1>;regint=0;answermode=auto\n");
        auto env = pulse_.Env();
        env["PULSE_SINK"] = "camera";
        env["HOME"] = dir_.path();
        if (!proc_.Start({"baresip", "-f", dir_.path(), "-v"}, env, dir_ / "baresip.log", dir_ / "baresip.err"))
            return false;
        return testsupport::WaitFor([&] { return testsupport::ReadFile(dir_ / "baresip.log").find("baresip is ready") != std::string::npos; },
                                    seconds(15));
    }
    void Stop() { proc_.Stop(SIGTERM, seconds(10)); }
    int port() const { return port_; }
    std::string Log() const { return testsupport::ReadFile(dir_ / "baresip.log"); }
    // What it decoded from the call.
    std::vector<int16_t> Received() const
    {
        std::vector<int16_t> out;
        DIR *d = opendir(dir_.path().c_str());
        while (struct dirent *e = d ? readdir(d) : nullptr) {
            std::string n = e->d_name;
            if (n.rfind("dump-", 0) == 0 && n.size() > 8 && n.compare(n.size() - 8, 8, "-dec.wav") == 0)
                out = ReadWav(dir_ / n);
        }
        if (d)
            closedir(d);
        return out;
    }

private:
    testsupport::TempDir dir_;
    const PulsePeer &pulse_;
    testsupport::ChildProcess proc_;
    int port_ = 0;
};

// baresip 1.0 answers a send-only offer but then drops the RTP it receives
// (with the same offer marked sendrecv it decodes it). The offer is what the
// cameras are given, so between the client and baresip this relay turns the
// offer's "a=sendonly" into "a=sendrecv" (same length) and passes every
// other datagram as it is, both ways.
class OfferRelay {
public:
    explicit OfferRelay(int target) : target_(target)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(fd_, (sockaddr *)&a, sizeof a);
        getsockname(fd_, (sockaddr *)&a, &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~OfferRelay()
    {
        run_ = false;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }

private:
    void Run()
    {
        sockaddr_in client{};
        while (run_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buf[8192];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, (sockaddr *)&from, &len);
            if (n <= 0)
                continue;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (ntohs(from.sin_port) == target_) {
                to = client;
            } else {
                client = from;
                to.sin_port = htons((uint16_t)target_);
                std::string msg(buf, (size_t)n);
                size_t at = msg.find("a=sendonly");
                if (at != std::string::npos)
                    msg.replace(at, 10, "a=sendrecv");
                memcpy(buf, msg.data(), msg.size());
            }
            sendto(fd_, buf, (size_t)n, 0, (sockaddr *)&to, sizeof to);
        }
    }

    int target_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> run_{true};
    std::thread thread_;
};

struct Answered {
    std::mutex mutex;
    std::vector<int> seen;
    static int Callback(void *user, int status)
    {
        Answered *a = static_cast<Answered *>(user);
        std::lock_guard<std::mutex> lock(a->mutex);
        a->seen.push_back(status);
        return 0;
    }
    bool Has(int status)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(seen.begin(), seen.end(), status) != seen.end();
    }
};

} // namespace

TEST(TalkPulse, AToneFromTheMicrophoneReachesBaresip)
{
    PulsePeer pulse;
    std::string why;
    if (!pulse.Start(&why))
        GTEST_SKIP() << why;
    Baresip camera(pulse);
    ASSERT_TRUE(camera.Start()) << camera.Log();

    CQmSipClientManager *manager = CQmSipClientManager::GetInstance();
    ASSERT_NE(nullptr, manager);
    CQmSipClient *client = manager->AddClient(1798347298, testsupport::FreePort(), "", "", "", "", 5060);
    ASSERT_NE(nullptr, client);
    Answered answered;
    client->SetSipStatusCallBack(Answered::Callback, &answered);
    ASSERT_EQ(0, client->InitClient(0));

    auto sound = std::unique_ptr<CVdSound>(new CVdSound(nullptr, nullptr));
    ASSERT_EQ(0, sound->SoundInit("", "", TalkAudioToSip, nullptr));
    ASSERT_TRUE(sound->HasCapture()) << "ALSA's default capture did not reach the sound server";
    ASSERT_EQ(0, sound->SoundStart());

    OfferRelay relay(camera.port());
    ASSERT_EQ(0, client->MakeACall("065", "127.0.0.1", relay.port()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return answered.Has(voiplink::SIP_STATUS_CALL_ANSWERED); }, seconds(10)))
        << camera.Log();
    std::this_thread::sleep_for(milliseconds(300));

    const double level = 8000;
    ASSERT_TRUE(pulse.Play("microphone", Tone(1000, level, 3 * 8000)));
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_GT(sound->TalkBlocks(), 50);
    EXPECT_EQ(0, client->CancelACall());
    EXPECT_EQ(0, sound->SoundStop());
    sound.reset();
    CQmSipClientManager::DeleteInstance();
    std::this_thread::sleep_for(milliseconds(500));
    camera.Stop();

    std::vector<int16_t> got = camera.Received();
    ASSERT_GT(got.size(), 8000u) << camera.Log();
    // The stretch where the tone came through.
    size_t first = 0;
    while (first + 800 < got.size() && Rms(got, first, first + 800) < level / 4)
        first += 800;
    ASSERT_LT(first + 8000 + 4000, got.size()) << "no tone in what baresip received";
    std::vector<int16_t> tone(got.begin() + (long)first + 2000, got.begin() + (long)first + 2000 + 8000);
    double hz = ToneFrequency(tone), amplitude = Rms(tone) * sqrt(2.0);
    RecordProperty("received_hz", std::to_string(hz));
    RecordProperty("received_db", std::to_string(Db(amplitude / level)));
    EXPECT_NEAR(1000.0, hz, 10.0);
    EXPECT_NEAR(0.0, Db(amplitude / level), 3.0) << "amplitude " << amplitude;
}
