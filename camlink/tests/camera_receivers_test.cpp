// Frame receivers of a camera made in the client program's form: the slot
// table (order, the 17th receiver, removal with polling off), the polling
// switch against the exclusive callback, receivers that add and remove
// receivers from inside their own call, 200 add/remove cycles while frames
// flow with receivers that flag any call after their removal returned, and
// the exclusive callback (an exception it throws, a clear during its call).
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "IpCameraManager.h"
#include "camera_fixture.h"
#include "camera_support.h"

namespace camlink {

using namespace cameratest;

namespace {

// A receiver: counts its calls, flags a call that comes after its removal
// returned, and can act on its camera from inside its next call.
struct Receiver {
    enum Action { kNone, kRemoveSelf, kAddOther };
    int id = 0;
    std::atomic<int> calls{0};
    std::atomic<bool> removed{false};
    std::atomic<int> lateCalls{0};
    std::atomic<int> action{kNone};
    Receiver *other = nullptr;
    std::mutex *orderLock = nullptr;
    std::vector<int> *order = nullptr;

    static int Frame(void *camera, void *user, unsigned char *, int, int)
    {
        auto *r = static_cast<Receiver *>(user);
        if (r->removed.load())
            r->lateCalls++;
        r->calls++;
        if (r->order) {
            std::lock_guard<std::mutex> g(*r->orderLock);
            r->order->push_back(r->id);
        }
        auto *cam = static_cast<CIpCamera *>(camera);
        switch (r->action.exchange(kNone)) {
        case kRemoveSelf:
            EXPECT_EQ(cam->RemoveCallback(r), 0);
            r->removed = true;
            break;
        case kAddOther:
            EXPECT_EQ(cam->AddCallback(Frame, r->other), 0);
            break;
        default:
            break;
        }
        return 0;
    }
    bool WaitCalls(int more, std::chrono::milliseconds limit)
    {
        const int target = calls.load() + more;
        return testsupport::WaitFor([&] { return calls.load() >= target; }, limit);
    }
};

// The occupied slots as receiver ids, read under the camera lock; -1 marks a
// slot whose handler is empty but whose user is not (a broken table).
std::vector<int> Slots(CIpCamera *camera)
{
    std::vector<int> ids;
    camera->IpcLock();
    for (int i = 0; i < kViewerSlots; i++) {
        if (camera->m_pViewerCallBack[i])
            ids.push_back(static_cast<Receiver *>(camera->m_pViewerUser[i])->id);
        else if (camera->m_pViewerUser[i])
            ids.push_back(-1);
    }
    camera->IpcUnLock();
    return ids;
}

// ---- the table, without a stream --------------------------------------------------

struct SlotCase {
    const char *name;
    int adds;                    // receivers 0 .. adds-1, in order
    bool polling;
    std::vector<int> removes;    // receiver ids, in order (ids >= adds are not registered)
    std::vector<int> removeResults;
    std::vector<int> slots;
};

const SlotCase kSlotCases[] = {
    {"second of three", 3, true, {1}, {0}, {0, 2}},
    {"first of three while polling is off", 3, false, {0}, {0}, {1, 2}},
    {"every one, last first", 3, true, {2, 1, 0}, {0, 0, 0}, {}},
    {"a user not registered", 2, true, {7}, {-1}, {0, 1}},
    {"the same user twice", 2, true, {0, 0}, {0, -1}, {1}},
    {"a 17th is dropped", 17, true, {}, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {"a 17th fits after a removal", 17, true, {3}, {0}, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
};

TEST(CameraReceiverTable, AddAndRemoveKeepTheOccupiedSlotsInOrderAtTheFront)
{
    for (const SlotCase &c : kSlotCases) {
        SCOPED_TRACE(c.name);
        CIpCameraManager manager;
        CIpCamera *camera = manager.AddIpCamera(-1, L"Table", "127.0.0.1");
        ASSERT_NE(camera, nullptr);
        EXPECT_FALSE(camera->IsExistCallback());
        std::vector<Receiver> receivers(20);
        for (int i = 0; i < 20; i++)
            receivers[size_t(i)].id = i;
        for (int i = 0; i < c.adds; i++)
            EXPECT_EQ(camera->AddCallback(Receiver::Frame, &receivers[size_t(i)]), i < kViewerSlots ? 0 : -1);
        camera->SetPolling(c.polling);
        for (size_t i = 0; i < c.removes.size(); i++)
            EXPECT_EQ(camera->RemoveCallback(&receivers[size_t(c.removes[i])]), c.removeResults[i]);
        EXPECT_EQ(Slots(camera), c.slots);
        EXPECT_EQ(camera->IsExistCallback(), !c.slots.empty());
    }
}

// ---- on a live stream -----------------------------------------------------------

class CameraReceivers : public SharedCameraTest {
protected:
    void SetUp() override
    {
        SharedCameraTest::SetUp();
        if (IsSkipped())
            return;
        camera = manager.AddIpCamera(-1, L"Gate", "127.0.0.1");
        ASSERT_NE(camera, nullptr);
        for (int i = 0; i < int(receivers.size()); i++)
            receivers[size_t(i)].id = i;
    }
    // Opens the small stream and has the main session decode it.
    void Open()
    {
        ASSERT_EQ(camera->OpenMainStreamVideo((camera_->Url("noaudio") + "?tcp").c_str(), 1), 0);
        ASSERT_EQ(camera->SetDecodeEnable(true, true), 0);
    }

    // Before the manager: the records outlive the cameras and their decoder threads.
    std::vector<Receiver> receivers = std::vector<Receiver>(210);
    std::mutex orderLock;
    std::vector<int> order;          // receiver ids in the order of their calls
    ReceivedPool received;
    CIpCameraManager manager;
    CIpCamera *camera = nullptr;
};

TEST_F(CameraReceivers, PollingGatesTheReceiversButNotTheExclusiveCallback)
{
    Received &exclusive = received.New();
    camera->SetVideoBufCallBack(Received::Video, &exclusive);
    for (int i = 0; i < 3; i++) {
        receivers[size_t(i)].orderLock = &orderLock;
        receivers[size_t(i)].order = &order;
        ASSERT_EQ(camera->AddCallback(Receiver::Frame, &receivers[size_t(i)]), 0);
    }
    camera->SetPolling(false);
    Open();
    EXPECT_TRUE(camera->IsPolling()) << "a successful open turns polling on";
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(receivers[size_t(i)].WaitCalls(5, 8s)) << "receiver " << i;
    ASSERT_TRUE(exclusive.WaitFrames(5, 5s));
    {
        std::lock_guard<std::mutex> g(orderLock);
        ASSERT_GE(order.size(), 6u);
        for (size_t i = 0; i + 3 <= order.size(); i += 3)
            ASSERT_EQ(std::vector<int>(order.begin() + long(i), order.begin() + long(i) + 3), (std::vector<int>{0, 1, 2}))
                << "slot order in every frame";
    }
    EXPECT_EQ(camera->SetDecodeEnable(true, false), -1) << "receivers keep the decoding they watch";
    ASSERT_TRUE(receivers[0].WaitCalls(3, 5s)) << "decoding goes on after the refusal";

    camera->SetPolling(false);
    std::this_thread::sleep_for(100ms); // a frame in its walk when the switch turned
    int before[3];
    for (int i = 0; i < 3; i++)
        before[i] = receivers[size_t(i)].calls.load();
    ASSERT_TRUE(exclusive.WaitFrames(10, 5s)) << "the exclusive callback gets frames with polling off";
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(receivers[size_t(i)].calls.load(), before[i]) << "receiver " << i << " called with polling off";

    camera->SetPolling(true);
    ASSERT_TRUE(receivers[2].WaitCalls(3, 5s));
}

TEST_F(CameraReceivers, ReceiversRemoveThemselvesAndAddOthersDuringTheirCall)
{
    Receiver &a = receivers[0], &b = receivers[1], &c = receivers[2], &d = receivers[3];
    for (Receiver *r : {&a, &b, &c})
        ASSERT_EQ(camera->AddCallback(Receiver::Frame, r), 0);
    Open();
    ASSERT_TRUE(c.WaitCalls(3, 8s));
    a.other = &d;
    a.action = Receiver::kAddOther;
    b.action = Receiver::kRemoveSelf;
    ASSERT_TRUE(testsupport::WaitFor([&] { return b.removed.load(); }, 5s));
    ASSERT_TRUE(d.WaitCalls(5, 5s)) << "the receiver added in a walk gets frames";
    ASSERT_TRUE(c.WaitCalls(5, 5s)) << "the one behind the removed receiver still gets frames";
    EXPECT_EQ(b.lateCalls.load(), 0) << "called after it removed itself";
    EXPECT_EQ(Slots(camera), (std::vector<int>{0, 2, 3})) << "the gap is closed once the walk ends";
    camera->CloseMainStreamVideo();
    EXPECT_EQ(c.calls.load(), a.calls.load()) << "the walk skipped a receiver when the table moved under it";
}

// Run under ThreadSanitizer too (build-tsan): the table against the walk.
TEST_F(CameraReceivers, AddRemoveCyclesWhileFramesFlowNeverCallARemovedReceiver)
{
    Receiver &steady = receivers[0];
    ASSERT_EQ(camera->AddCallback(Receiver::Frame, &steady), 0);
    Open();
    ASSERT_TRUE(steady.WaitCalls(2, 8s));
    // A second thread keeps a self-removing receiver coming back, so walks run
    // removals of their own while the cycles below add and remove.
    std::atomic<bool> stop{false};
    Receiver &bouncer = receivers[1];
    std::thread rearm([&] {
        while (!stop.load()) {
            bouncer.removed = false;
            if (camera->AddCallback(Receiver::Frame, &bouncer) == 0)
                bouncer.action = Receiver::kRemoveSelf;
            testsupport::WaitFor([&] { return bouncer.removed.load() || stop.load(); }, 2s);
        }
    });
    int calledWhileRegistered = 0;
    for (int i = 0; i < 200; i++) {
        Receiver &r = receivers[size_t(10 + i)];
        ASSERT_EQ(camera->AddCallback(Receiver::Frame, &r), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 10));
        ASSERT_EQ(camera->RemoveCallback(&r), 0);
        r.removed = true;
        calledWhileRegistered += r.calls.load() > 0 ? 1 : 0;
    }
    stop = true;
    rearm.join();
    camera->RemoveCallback(&bouncer); // when no frame came since its last return
    std::this_thread::sleep_for(100ms); // frames after the last removal
    int late = 0;
    for (int i = 0; i < 200; i++)
        late += receivers[size_t(10 + i)].lateCalls.load();
    EXPECT_EQ(late, 0) << "calls after RemoveCallback returned";
    EXPECT_GT(calledWhileRegistered, 5) << "the cycles overlapped too few frames to show anything";
    EXPECT_GT(bouncer.calls.load(), 0);
    EXPECT_EQ(Slots(camera), (std::vector<int>{0}));
}

// The exclusive callback runs outside the camera lock: an exception it throws
// ends neither the frame nor the decoder, and clearing it waits for a call in
// progress.
struct SlowCallback {
    std::atomic<int> calls{0};
    std::atomic<bool> throwNext{true};
    std::atomic<bool> slowNext{false};
    std::atomic<bool> inCall{false};

    static int Video(void *, void *user, unsigned char *, int, int)
    {
        auto *s = static_cast<SlowCallback *>(user);
        s->calls++;
        if (s->throwNext.exchange(false))
            throw std::runtime_error("a viewer's fault");
        if (s->slowNext.exchange(false)) {
            s->inCall = true;
            std::this_thread::sleep_for(300ms);
            s->inCall = false;
        }
        return 0;
    }
};

TEST_F(CameraReceivers, ExclusiveCallbackThrowsAndIsClearedDuringACall)
{
    SlowCallback slow;
    Receiver &r = receivers[0];
    ASSERT_EQ(camera->AddCallback(Receiver::Frame, &r), 0);
    camera->SetVideoBufCallBack(SlowCallback::Video, &slow);
    EXPECT_TRUE(camera->HasVideoBufCallBack());
    Open();
    ASSERT_TRUE(testsupport::WaitFor([&] { return slow.calls.load() >= 5; }, 8s)) << "frames after the exception";
    ASSERT_TRUE(r.WaitCalls(3, 5s));
    slow.slowNext = true;
    ASSERT_TRUE(testsupport::WaitFor([&] { return slow.inCall.load(); }, 5s));
    camera->SetVideoBufCallBack(nullptr, nullptr);
    EXPECT_FALSE(slow.inCall.load()) << "the clear returned while the callback still ran";
    EXPECT_FALSE(camera->HasVideoBufCallBack());
    const int calls = slow.calls.load();
    ASSERT_TRUE(r.WaitCalls(5, 5s));
    EXPECT_EQ(slow.calls.load(), calls) << "called after it was cleared";
}

} // namespace

} // namespace camlink
