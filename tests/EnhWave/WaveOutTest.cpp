// TEnhWaveOut against the scripted device: the order of calls and notifications step by step.
#include "ScriptedFixture.h"

#include <TEnhWaveOut.h>

#include <stdexcept>

using namespace platform;

namespace {

class WaveOut : public ScriptedFixture {
protected:
    WaveOut()
    {
        out.OnOpen = [this](QObject* sender) { EXPECT_EQ(sender, &out); ++opens; };
        out.OnDone = [this](QObject* sender) {
            EXPECT_EQ(sender, &out);
            playingAtDone.push_back(out.Playing());
        };
        out.OnClose = [this](QObject*) { ++closes; };
    }

    // Writes `blocks` blocks of distinct bytes.
    void write(int blocks, int32_t length = 100)
    {
        for (int i = 0; i < blocks; ++i) {
            std::vector<char> data(size_t(length), char('a' + i));
            out.Write(data.data(), length);
        }
    }

    TEnhWaveOut out;
    int opens = 0;
    int closes = 0;
    std::vector<bool> playingAtDone;  // Playing() as each OnDone saw it
};

TEST_F(WaveOut, ThreeBlocksPlayedThroughGiveThreeDonesAndPlayingEndsWithTheLast)
{
    ASSERT_TRUE(out.Open());
    pump();
    EXPECT_EQ(opens, 1);
    write(3);
    EXPECT_TRUE(out.Playing());
    const auto queued = wave.queuedOutput();
    ASSERT_EQ(queued.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queued[size_t(i)]->lpData[0], char('a' + i)) << "submitted in order, copied";
        EXPECT_EQ(queued[size_t(i)]->dwBufferLength, 100u);
    }
    EXPECT_EQ(wave.callNames(), (std::vector<std::string>{"waveOutOpen", "waveOutPrepareHeader", "waveOutWrite",
                                                          "waveOutPrepareHeader", "waveOutWrite",
                                                          "waveOutPrepareHeader", "waveOutWrite"}));

    wave.completeOutput(2);
    pump();
    EXPECT_EQ(playingAtDone, (std::vector<bool>{true, true}));
    EXPECT_TRUE(out.Playing());
    wave.completeOutput();
    pump();
    EXPECT_EQ(playingAtDone, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(out.Playing());
    EXPECT_EQ(count("waveOutUnprepareHeader"), 3u);
}

TEST_F(WaveOut, ResetStopsPlayingAtOnceAndTheBlocksDrainThroughTheirDones)
{
    out.Open();
    write(3);
    out.Reset();
    EXPECT_FALSE(out.Playing());
    EXPECT_EQ(count("waveOutReset"), 1u);
    EXPECT_EQ(count("waveOutUnprepareHeader"), 0u) << "blocks stay listed until their dones";
    pump();
    // Each release recomputes Playing from the list: true while old blocks remain.
    EXPECT_EQ(playingAtDone, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(count("waveOutUnprepareHeader"), 3u);

    out.Reset();  // not playing: nothing to reset
    EXPECT_EQ(count("waveOutReset"), 1u);
}

TEST_F(WaveOut, CloseReleasesPendingBlocksWithoutDoneAndTheLateDonesOnlyFireOnDone)
{
    out.Open();
    write(3);
    out.Close();
    EXPECT_FALSE(out.Playing());
    EXPECT_FALSE(out.Active());
    EXPECT_EQ(count("waveOutUnprepareHeader"), 3u);
    EXPECT_EQ(count("waveOutClose"), 1u);
    EXPECT_TRUE(playingAtDone.empty());
    pump();
    EXPECT_EQ(playingAtDone, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(count("waveOutUnprepareHeader"), 3u);
    EXPECT_EQ(closes, 1);
}

// Reset and Close while an OnDone handler runs the event loop: every block is released once and
// the device closes.
TEST_F(WaveOut, ResetAndCloseHoldWhenOnDoneRunsTheEventLoop)
{
    out.OnDone = [this](QObject*) {
        playingAtDone.push_back(out.Playing());
        pump();
    };
    out.Open();
    write(3);
    wave.completeOutput(1);
    out.Reset();
    pump();
    EXPECT_EQ(count("waveOutUnprepareHeader"), 3u);
    EXPECT_FALSE(out.Playing());
    write(2);
    wave.completeOutput(1);
    out.Close();
    pump();
    EXPECT_EQ(count("waveOutUnprepareHeader"), 5u);
    EXPECT_FALSE(out.Active());
    EXPECT_EQ(wave.callsNamed("waveOutClose").back().result, MMSYSERR_NOERROR);
    EXPECT_EQ(closes, 1);
}

// A device that goes away: its blocks are dropped as in Close (no OnDone reads them as played),
// the component closes it by itself, and the next Open makes a new one.
TEST_F(WaveOut, ADeviceThatGoesAwayIsClosedByTheComponentAndTheNextOpenMakesANewOne)
{
    out.Open();
    write(3);
    const HWAVEOUT first = out.DeviceID();
    wave.loseOutput();
    pump();
    EXPECT_FALSE(out.Active());
    EXPECT_FALSE(out.Playing());
    EXPECT_TRUE(out.Lost());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(count("waveOutUnprepareHeader"), 3u);
    EXPECT_EQ(wave.outputHandle(), 0);
    EXPECT_EQ(playingAtDone, (std::vector<bool>{false, false, false})) << "the late dones only fire OnDone";
    ASSERT_TRUE(out.Open());
    EXPECT_NE(out.DeviceID(), first);
    EXPECT_FALSE(out.Lost());
}

TEST_F(WaveOut, LateDonesOfAClosedDeviceDoNotReleaseBlocksOfTheNextOpen)
{
    // Freed headers are reused by the allocator at once: a late done of the old device may carry
    // the address of a block just written to the new one.
    out.Open();
    write(3);
    out.Close();
    out.Open();
    write(3);
    pump();
    EXPECT_EQ(playingAtDone.size(), 3u);
    EXPECT_TRUE(out.Playing());
    EXPECT_EQ(wave.queuedOutput().size(), 3u);
    wave.completeAllOutput();
    pump();
    EXPECT_FALSE(out.Playing());
}

TEST_F(WaveOut, AnUnlistedHeaderChangesNothingButStillFiresOnDone)
{
    out.Open();
    write(1);
    WAVEHDR stranger;
    wave.postOutput(MM_WOM_DONE, LPARAM(&stranger));
    wave.postOutput(MM_WOM_DONE, 0);
    pump();
    EXPECT_EQ(playingAtDone, (std::vector<bool>{true, true}));
    EXPECT_EQ(count("waveOutUnprepareHeader"), 0u);
    wave.completeOutput();
    pump();
    EXPECT_FALSE(out.Playing());
}

TEST_F(WaveOut, AZeroLengthBlockIsSubmittedWithNoDataAndReleasedInItsTurn)
{
    out.Open();
    write(1);
    EXPECT_TRUE(out.Write(nullptr, 0));
    write(1);
    const auto queued = wave.queuedOutput();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[1]->lpData, nullptr);
    EXPECT_EQ(queued[1]->dwBufferLength, 0u);
    wave.completeOutput(2);
    pump();
    EXPECT_EQ(playingAtDone, (std::vector<bool>{true, true}));
    wave.completeOutput();
    pump();
    EXPECT_FALSE(out.Playing());
}

TEST_F(WaveOut, ABlockTheDeviceRefusesIsReleasedAtOnce)
{
    // Never opened: every write fails, nothing stays listed (the sanitizer build checks the
    // blocks are freed).
    wave.failNext("waveOutOpen");
    EXPECT_FALSE(out.Open());
    EXPECT_FALSE(out.Write("abc", 3));
    EXPECT_FALSE(out.Write("def", 3));
    EXPECT_FALSE(out.Playing());

    // Open, but one block refused between two taken ones.
    ASSERT_TRUE(out.Open());
    write(1);
    wave.failNext("waveOutWrite");
    EXPECT_TRUE(out.Write("xyz", 3));
    write(1);
    EXPECT_EQ(wave.queuedOutput().size(), 2u);
    wave.completeAllOutput();
    pump();
    EXPECT_EQ(playingAtDone, (std::vector<bool>{true, false}));
}

TEST_F(WaveOut, CloseReleasesListedBlocksEvenWhenTheDeviceNeverOpened)
{
    wave.failNext("waveOutOpen");
    out.Open();
    wave.failNext("waveOutWrite", MMSYSERR_NOERROR);  // a write that claims success but queues nothing
    out.Write("abc", 3);
    EXPECT_TRUE(out.Playing());
    out.Close();
    EXPECT_FALSE(out.Playing());
    EXPECT_EQ(count("waveOutClose"), 0u);
}

TEST_F(WaveOut, OpenOnAnOpenDeviceClosesItFirst)
{
    out.Open();
    write(2);
    ASSERT_TRUE(out.Open());
    EXPECT_EQ(wave.callNames().back(), "waveOutOpen");
    EXPECT_EQ(count("waveOutClose"), 1u);
    EXPECT_EQ(count("waveOutUnprepareHeader"), 2u);
    EXPECT_FALSE(out.Playing());
}

TEST_F(WaveOut, AnErrorInAHandlerIsShownAndTheRunGoesOn)
{
    out.OnDone = [this](QObject*) {
        playingAtDone.push_back(out.Playing());
        if (playingAtDone.size() == 1)
            throw std::runtime_error("handler failed");
    };
    out.Open();
    write(2);
    wave.completeAllOutput();
    pump();
    EXPECT_EQ(shown, QStringList{"handler failed"});
    EXPECT_EQ(playingAtDone, (std::vector<bool>{true, false}));
}

TEST_F(WaveOut, DestroyingTheComponentClosesTheDeviceAndDropsQueuedNotifications)
{
    auto* doomed = new TEnhWaveOut;
    int dones = 0;
    doomed->OnDone = [&](QObject*) { ++dones; };
    doomed->Open();
    doomed->Write("abc", 3);
    wave.completeOutput();
    delete doomed;
    EXPECT_EQ(count("waveOutClose"), 1u);
    pump();
    EXPECT_EQ(dones, 0);
}

} // namespace
