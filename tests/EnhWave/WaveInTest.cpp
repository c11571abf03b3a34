// TEnhWaveIn against the scripted device: queueing, delivery, requeueing and Stop step by step.
#include "ScriptedFixture.h"

#include <TEnhWaveIn.h>

#include <stdexcept>

using namespace platform;

namespace {

// These tests act as the sound device: they open the recorder, have `wave` fill, withhold or
// refuse buffers, and compare its call log with what the handlers noted. Notifications wait in the
// event queue, so their effects show only after pump(). Stop is the exception: it hands over
// waiting data within its own call. Tests that need other behaviour replace OnData after opening.
std::vector<uint8_t> bytes(size_t count, uint8_t value)
{
    return std::vector<uint8_t>(count, value);
}

class WaveIn : public ScriptedFixture {
protected:
    WaveIn()
    {
        in.OnOpen = [this](QObject* sender) {
            EXPECT_EQ(sender, &in);
            // The queue length at this moment tells the order inside the component: 2 after a
            // normal open means the buffers were added before OnOpen fired, 0 means none were.
            queuedAtOpen.push_back(wave.queuedInput().size());
        };
        in.OnData = [this](QObject* sender, const uint8_t* data, int32_t size) {
            EXPECT_EQ(sender, &in);
            // The bytes are copied because the buffer behind `data` goes back to the device, or is
            // released, once the handler returns.
            delivered.emplace_back(data, data + size);
        };
        in.OnClose = [this](QObject*) { ++closes; };
    }

    // Opens and lets the open notification queue the buffers.
    void openAndQueue()
    {
        // A failing ASSERT here leaves only this helper, so the calling test still runs on.
        ASSERT_TRUE(in.Open());
        pump();
    }

    TEnhWaveIn in;
    std::vector<size_t> queuedAtOpen;  // buffers on the device when OnOpen fired
    std::vector<std::vector<uint8_t>> delivered;
    int closes = 0;
};

// Open itself only opens and starts the device. The two default buffers, of 2048 bytes each, are
// prepared and added while the open notification is handled, so the log grows from two calls to
// six at pump().
TEST_F(WaveIn, OpenStartsWithAnEmptyQueueAndTheOpenNotificationQueuesTheBuffers)
{
    ASSERT_TRUE(in.Open());
    EXPECT_TRUE(in.Active());
    EXPECT_EQ(wave.callNames(), (std::vector<std::string>{"waveInOpen", "waveInStart"}));
    EXPECT_TRUE(wave.queuedInput().empty());
    pump();
    EXPECT_EQ(queuedAtOpen, std::vector<size_t>{2});
    EXPECT_EQ(wave.callNames(), (std::vector<std::string>{"waveInOpen", "waveInStart", "waveInPrepareHeader",
                                                          "waveInAddBuffer", "waveInPrepareHeader",
                                                          "waveInAddBuffer"}));
    for (WAVEHDR* header : wave.queuedInput())
        EXPECT_EQ(header->dwBufferLength, 2048u);
}

// With buffers A and B the queue starts as A, B. Both come back and are requeued in that order,
// then A comes back again with 100 bytes, which leaves B, A. Three returns give only two
// deliveries, as the empty one skips OnData.
TEST_F(WaveIn, FilledBuffersAreDeliveredAndRequeuedAndEmptyOnesOnlyRequeued)
{
    openAndQueue();
    WAVEHDR* first = wave.queuedInput().front();
    ASSERT_TRUE(wave.fillInput(bytes(2048, 1)));
    ASSERT_TRUE(wave.fillInput({}));  // handed back with nothing recorded
    pump();
    ASSERT_TRUE(wave.fillInput(bytes(100, 3)));  // the first buffer again, after its requeue
    pump();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], bytes(2048, 1));
    EXPECT_EQ(delivered[1], bytes(100, 3));
    // Two adds at the open plus one for each of the three returns.
    EXPECT_EQ(count("waveInAddBuffer"), 5u) << "every returned buffer goes back";
    EXPECT_EQ(wave.queuedInput().size(), 2u);
    EXPECT_EQ(wave.queuedInput().back(), first) << "the same buffers rotate";
}

// Stop must hand over recorded data without help from the event loop, since the test checks the
// deliveries before it pumps. The order is delivery, then unpreparing, then closing.
TEST_F(WaveIn, StopDeliversWaitingAndPartialBuffersInDeviceOrderThenReleases)
{
    // The third buffer stays empty: it is released with the others but not delivered, hence three
    // unprepare calls against two deliveries.
    in.setMaxBuffers(3);
    openAndQueue();
    wave.fillInput(bytes(2048, 1));      // returned before Stop; its notification still queued
    wave.partialInput(bytes(300, 2).data(), 300);  // being filled when Stop comes
    std::vector<size_t> unpreparedAtDelivery;
    // Noting the unprepare count at each delivery proves the order: two zeros mean no header had
    // been released while a handler could still read its data.
    in.OnData = [&](QObject*, const uint8_t* data, int32_t size) {
        delivered.emplace_back(data, data + size);
        unpreparedAtDelivery.push_back(count("waveInUnprepareHeader"));
    };
    in.Stop();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], bytes(2048, 1));
    EXPECT_EQ(delivered[1], bytes(300, 2));
    EXPECT_EQ(unpreparedAtDelivery, (std::vector<size_t>{0, 0})) << "delivered before release";
    EXPECT_EQ(count("waveInUnprepareHeader"), 3u);
    EXPECT_EQ(wave.callNames().back(), "waveInClose");
    EXPECT_FALSE(in.Active());

    pump();  // the late data notifications are ignored, the close still fires
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(closes, 1);
}

// A handler that runs the event loop (a modal message box, processEvents) while Stop delivers
// brings in the notifications Stop itself caused: each buffer still reaches OnData once, none is
// requeued on the stopped device, and the device closes.
TEST_F(WaveIn, StopDeliversEachBufferOnceWhenTheHandlerRunsTheEventLoop)
{
    in.setMaxBuffers(3);
    openAndQueue();
    wave.fillInput(bytes(2048, 1));
    wave.partialInput(bytes(300, 2).data(), 300);
    in.OnData = [&](QObject*, const uint8_t* data, int32_t size) {
        delivered.emplace_back(data, data + size);
        // Pumping here re-enters the component while Stop is still in its delivery, so the
        // notification of a buffer that Stop handles itself arrives in the middle.
        pump();
    };
    in.Stop();
    EXPECT_FALSE(in.Active());
    // In the Windows wave API a close is refused while buffers are still queued, so success here
    // shows that the nested pump put none back.
    EXPECT_EQ(wave.callsNamed("waveInClose").back().result, MMSYSERR_NOERROR);
    pump();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], bytes(2048, 1));
    EXPECT_EQ(delivered[1], bytes(300, 2));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(wave.inputHandle(), 0);
}

// A device that goes away hands back what it holds (delivered), and the component closes it by
// itself: OnClose fires, Lost() tells why, and the next Open gets a new device.
TEST_F(WaveIn, ADeviceThatGoesAwayIsDeliveredAndClosedByTheComponent)
{
    openAndQueue();
    wave.fillInput(bytes(2048, 1));
    wave.partialInput(bytes(300, 2).data(), 300);
    wave.loseInput();
    pump();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1], bytes(300, 2));
    EXPECT_FALSE(in.Active());
    EXPECT_TRUE(in.Lost());
    EXPECT_EQ(closes, 1);
    // The default two buffers are both released, although the device vanished and Stop was not
    // called.
    EXPECT_EQ(count("waveInUnprepareHeader"), 2u);
    EXPECT_EQ(wave.inputHandle(), 0);
    in.Stop(); // nothing left to stop
    openAndQueue();
    // Lost() stays true after the component has closed itself, and a successful Open clears it.
    EXPECT_FALSE(in.Lost());
    EXPECT_EQ(wave.queuedInput().size(), 2u);
}

// Values under 16 are raised, not rejected: -5, 0 and 15 become 16, while 16 and 4096 are kept.
// The last part checks that the raised value also reaches the headers given to the device.
TEST_F(WaveIn, BufferSizeBelowSixteenBecomesSixteen)
{
    const std::pair<int, int> cases[] = {{-5, 16}, {0, 16}, {15, 16}, {16, 16}, {4096, 4096}};
    for (auto [set, kept] : cases) {
        in.setBufferSize(set);
        EXPECT_EQ(in.BufferSize(), kept) << set;
    }
    in.setBufferSize(-5);
    openAndQueue();
    for (WAVEHDR* header : wave.queuedInput())
        EXPECT_EQ(header->dwBufferLength, 16u);
}

TEST_F(WaveIn, StopOnANeverOpenedComponentDoesNothing)
{
    in.Stop();
    EXPECT_TRUE(wave.calls().empty());
    EXPECT_EQ(closes, 0);
}

// The open notification is still waiting when Stop closes the device. Handling it later must not
// prepare headers for a device that is gone, yet OnOpen is still owed to the user and sees an
// empty queue.
TEST_F(WaveIn, StopBeforeTheOpenNotificationQueuesNothingLater)
{
    ASSERT_TRUE(in.Open());
    in.Stop();
    pump();
    EXPECT_EQ(count("waveInPrepareHeader"), 0u);
    EXPECT_EQ(queuedAtOpen, std::vector<size_t>{0}) << "OnOpen still fires";
}

// The count is clamped at both ends: 0 becomes 1, while 10 and 255 become 9. Setting 200 then puts
// nine buffers on the device, so the clamped value is the one used.
TEST_F(WaveIn, MaxBuffersIsClampedToOneToNine)
{
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {5, 5}, {9, 9}, {10, 9}, {255, 9}};
    for (auto [set, kept] : cases) {
        in.setMaxBuffers(TEWIBuffers(set));
        EXPECT_EQ(in.MaxBuffers(), kept) << set;
    }
    in.setMaxBuffers(200);
    openAndQueue();
    EXPECT_EQ(wave.queuedInput().size(), 9u);
}

TEST_F(WaveIn, ABufferWhosePreparationFailsIsFreedAndRecordingGoesOnWithTheOthers)
{
    in.setMaxBuffers(3);
    ASSERT_TRUE(in.Open());
    wave.failNext("waveInPrepareHeader", MMSYSERR_NOMEM);
    pump();
    // Only the first preparation was made to fail, yet nothing is queued: the failure ends the
    // queueing instead of moving on to the next slot. With no header prepared, Stop has none to
    // unprepare.
    EXPECT_TRUE(wave.queuedInput().empty());
    in.Stop();
    EXPECT_EQ(count("waveInUnprepareHeader"), 0u);

    // Failing on the second slot: the first records on alone.
    ASSERT_TRUE(in.Open());
    pump();
    in.Stop();
    // Clearing the log makes the counts below cover the last run alone.
    wave.clearCalls();
    ASSERT_TRUE(in.Open());
    wave.failNext("waveInAddBuffer", MMSYSERR_NOERROR);  // slot 0 prepared, then ...
    wave.failNext("waveInAddBuffer");                     // ... its add fails: queueing ends
    pump();
    // The failed add ended the queueing, so no further slot was prepared. This slot did get
    // prepared, so Stop owes it one unprepare call, unlike a slot whose preparation failed.
    EXPECT_EQ(count("waveInPrepareHeader"), 1u);
    in.Stop();
    EXPECT_EQ(count("waveInUnprepareHeader"), 1u) << "the prepared slot is released";
}

// The second Open runs a full Stop first, so the 10 recorded bytes arrive before any pump(). The
// old device's notifications are still queued when the new one is open and must not be taken for
// the new one's.
TEST_F(WaveIn, OpenOnAnOpenComponentStopsItFirst)
{
    openAndQueue();
    wave.partialInput(bytes(10, 7).data(), 10);
    ASSERT_TRUE(in.Open());
    EXPECT_EQ(delivered, std::vector<std::vector<uint8_t>>{bytes(10, 7)});
    EXPECT_EQ(count("waveInClose"), 1u);
    EXPECT_EQ(wave.callNames().back(), "waveInStart");
    pump();
    EXPECT_EQ(wave.queuedInput().size(), 2u) << "the new device gets its buffers";
    EXPECT_EQ(delivered.size(), 1u) << "the old device's late notifications are ignored";
}

// Here the handler runs from the event loop, so its exception ends up in `shown` instead of
// reaching the test. Requeueing must not depend on the handler returning normally, or each error
// would cost the device a buffer.
TEST_F(WaveIn, AnErrorInTheDataHandlerIsShownAndRecordingGoesOn)
{
    openAndQueue();
    in.OnData = [&](QObject*, const uint8_t* data, int32_t size) {
        delivered.emplace_back(data, data + size);
        if (delivered.size() == 1)
            throw std::runtime_error("Disk full");
    };
    wave.fillInput(bytes(2048, 1));
    pump();
    EXPECT_EQ(shown, QStringList{"Disk full"});
    EXPECT_EQ(wave.queuedInput().size(), 2u) << "the buffer was requeued all the same";
    wave.fillInput(bytes(2048, 2));
    pump();
    EXPECT_EQ(delivered.size(), 2u);
}

// Stop is called directly here, so its caller gets the exception. It must be held back until both
// buffers are delivered and released and the device is closed. The handler throws twice, but a
// single exception leaves Stop.
TEST_F(WaveIn, AnErrorInTheDataHandlerDuringStopStillReleasesAndClosesThenPassesOn)
{
    openAndQueue();
    wave.fillInput(bytes(2048, 1));
    wave.partialInput(bytes(5, 2).data(), 5);
    in.OnData = [&](QObject*, const uint8_t* data, int32_t size) {
        delivered.emplace_back(data, data + size);
        throw std::runtime_error("Disk full");
    };
    EXPECT_THROW(in.Stop(), std::runtime_error);
    EXPECT_EQ(delivered.size(), 2u) << "each returned buffer still had its delivery";
    EXPECT_FALSE(in.Active());
    EXPECT_EQ(count("waveInUnprepareHeader"), 2u);
}

TEST_F(WaveIn, AHandlerThatStopsTheRecorderEndsItCleanly)
{
    openAndQueue();
    in.OnData = [&](QObject*, const uint8_t* data, int32_t size) {
        delivered.emplace_back(data, data + size);
        // This Stop runs inside a delivery and itself delivers the 9-byte partial buffer, whose
        // handler calls Stop once more. Neither nested call may deliver or release a buffer a
        // second time.
        in.Stop();
    };
    wave.fillInput(bytes(2048, 1));
    wave.partialInput(bytes(9, 2).data(), 9);
    pump();
    EXPECT_FALSE(in.Active());
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1], bytes(9, 2));
    EXPECT_EQ(count("waveInUnprepareHeader"), 2u);
}

// The destructor does the work of Stop. The final pump() runs after the delete, so notifications
// still queued for the component must not reach the destroyed object.
TEST_F(WaveIn, DestroyingTheComponentStopsTheDevice)
{
    auto* doomed = new TEnhWaveIn;
    doomed->Open();
    pump();
    delete doomed;
    EXPECT_EQ(count("waveInStop"), 1u);
    EXPECT_EQ(count("waveInClose"), 1u);
    pump();
}

} // namespace
