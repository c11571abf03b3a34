// The rules every waveform audio call is held to, as tables run against the installed backend.
// This file builds twice: with the scripted backend (GRISP_SCRIPTED_WAVE, unit tests) and with the
// libpulse one against the private sound server. Both expect the same codes, so the test
// double refuses exactly what the product refuses.
#include <UtilityWindow.h>
#include <WaveAudio.h>
#ifdef GRISP_SCRIPTED_WAVE
#include <WaveAudioScripted.h>
#else
#include <SoundTestSupport.h>
#endif

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The calls of one direction, so that each header rule runs on output and on input.
struct Direction {
    const char* name;
    // The arguments in order, as the tests pass them: where to put the handle, the device, the
    // format, the callback, the callback's own data and the flags. The flags decide whether the
    // callback is used as a window.
    MMRESULT (*open)(int32_t*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT (*prepare)(int32_t, WAVEHDR*, UINT);
    MMRESULT (*queue)(int32_t, WAVEHDR*, UINT);  // waveOutWrite, waveInAddBuffer
    MMRESULT (*unprepare)(int32_t, WAVEHDR*, UINT);
    MMRESULT (*reset)(int32_t);
    MMRESULT (*close)(int32_t);
};

// The rows of both tables must name matching calls in the same order: most members share a
// signature, so a swapped pair would still compile.
const Direction Output{"output", waveOutOpen, waveOutPrepareHeader, waveOutWrite, waveOutUnprepareHeader,
                       waveOutReset, waveOutClose};
const Direction Input{"input", waveInOpen, waveInPrepareHeader, waveInAddBuffer, waveInUnprepareHeader,
                      waveInReset, waveInClose};
// Holds pointers, not copies: the fixture stores the same pointers beside its open handles, and
// these constants outlive every test.
const Direction* const Directions[] = {&Output, &Input};

// 8000 frames a second of 8-bit mono: what the components open by default.
WAVEFORMATEX telephone()
{
    // The last two fields are derived and have to agree with the others: 1 channel * 8 bits / 8 =
    // 1 byte a frame, and 8000 frames * 1 byte = 8000 bytes a second.
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 8000;
    format.wBitsPerSample = 8;
    format.nBlockAlign = 1;
    format.nAvgBytesPerSec = 8000;
    return format;
}

// Changes a fresh copy, so cases do not affect each other. The parameter is a plain function
// pointer, which a lambda converts to only if it captures nothing. A change to channels, rate or
// bits has to set the derived fields itself.
WAVEFORMATEX telephoneWith(void (*change)(WAVEFORMATEX&))
{
    WAVEFORMATEX format = telephone();
    change(format);
    return format;
}

// Reports to a window that keeps what it is told; closes what a test left open.
class CallRules : public ::testing::Test {
protected:
#ifndef GRISP_SCRIPTED_WAVE
    // Runs before the body of a test, so the server is chosen before the first device is opened.
    CallRules() { soundtest::useTestServer(); }
#endif

    // Messages for the window are looked at only after this has run the event loop; a test that
    // reads the list without it could miss messages still waiting there.
    static void pump() { QCoreApplication::processEvents(); }

    // A device of that direction on the default device, in the telephone format.
    int32_t open(const Direction& direction)
    {
        const WAVEFORMATEX format = telephone();
        int32_t handle = 0;
        // EXPECT, because ASSERT returns without a value and so does not compile in a function
        // that returns the handle. After a failed open the test goes on with whatever handle it
        // got.
        EXPECT_EQ(direction.open(&handle, WAVE_MAPPER, &format, DWORD_PTR(&window), 0, CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
        // Keeps the direction with the handle, since closing through the other direction's calls
        // is refused with MMSYSERR_INVALHANDLE.
        opened.push_back({&direction, handle});
        return handle;
    }

    // Usable in the middle of a test as well as at its end: the list is emptied, so the
    // destructor's later call closes nothing twice. A handle that a test opens without open() is
    // not in the list and must be closed by that test.
    void closeAll()
    {
        for (const auto& [direction, handle] : opened) {
            // Reset comes first, because close answers WAVERR_STILLPLAYING while the device holds
            // a queued block.
            direction->reset(handle);
            EXPECT_EQ(direction->close(handle), MMSYSERR_NOERROR);
        }
        opened.clear();
        // Lets messages caused by the closing arrive while the window still exists, and not during
        // a later case.
        pump();
    }

    // A destructor's body runs before the members are destroyed, so the window and, in the
    // scripted build, the backend are still there for the closing calls.
    ~CallRules() override { closeAll(); }

#ifdef GRISP_SCRIPTED_WAVE
    // The order of these members matters: they are destroyed from the last to the first, so the
    // window goes before the backend, and the scope object that refers to the backend goes before
    // the backend itself.
    ScriptedWaveBackend wave;
    ScopedWaveBackend use{wave};
#endif
    // Declared before the window, whose callback appends to it, so that it is built earlier and
    // destroyed later.
    std::vector<uint32_t> messages;
    // Only the message number is kept, in order of arrival; the parameters are dropped, so tests
    // can compare the list with plain numbers.
    UtilityWindow window{[this](uint32_t message, WPARAM, LPARAM) -> LRESULT {
        messages.push_back(message);
        return 0;
    }};
    std::vector<std::pair<const Direction*, int32_t>> opened;
};

struct FormatCase {
    const char* what;
    WAVEFORMATEX format;
    MMRESULT expected;
};

// Dependent fields are adjusted along with the spoiled one, so that a refusal can be put down to a
// single rule. The 12-bit case needs no adjustment: 1 * 12 / 8 is 1 in whole numbers, so block
// align 1 and 8000 bytes a second still agree and only the bit depth is wrong. The two "off" cases
// do the reverse: the bits are fine and one derived value is not.
TEST_F(CallRules, EachFormatRuleRefusesItsFormatAndClearsTheHandle)
{
    // Each spoiled format is consistent but for what it names.
    const FormatCase cases[] = {
        {"telephone", telephone(), MMSYSERR_NOERROR},
        {"16-bit", telephoneWith([](WAVEFORMATEX& f) { f.wBitsPerSample = 16, f.nBlockAlign = 2, f.nAvgBytesPerSec = 16000; }),
         MMSYSERR_NOERROR},
        {"not PCM", telephoneWith([](WAVEFORMATEX& f) { f.wFormatTag = 3; }), WAVERR_BADFORMAT},
        {"no channels", telephoneWith([](WAVEFORMATEX& f) { f.nChannels = 0, f.nBlockAlign = 0, f.nAvgBytesPerSec = 0; }),
         WAVERR_BADFORMAT},
        {"no rate", telephoneWith([](WAVEFORMATEX& f) { f.nSamplesPerSec = 0, f.nAvgBytesPerSec = 0; }), WAVERR_BADFORMAT},
        {"12 bits", telephoneWith([](WAVEFORMATEX& f) { f.wBitsPerSample = 12; }), WAVERR_BADFORMAT},
        {"24 bits", telephoneWith([](WAVEFORMATEX& f) { f.wBitsPerSample = 24, f.nBlockAlign = 3, f.nAvgBytesPerSec = 24000; }),
         WAVERR_BADFORMAT},
        {"no bits", telephoneWith([](WAVEFORMATEX& f) { f.wBitsPerSample = 0, f.nBlockAlign = 0, f.nAvgBytesPerSec = 0; }),
         WAVERR_BADFORMAT},
        {"block align off", telephoneWith([](WAVEFORMATEX& f) { f.nBlockAlign = 2, f.nAvgBytesPerSec = 16000; }),
         WAVERR_BADFORMAT},
        {"bytes per second off", telephoneWith([](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 16000; }), WAVERR_BADFORMAT},
    };
    for (const Direction* d : Directions)
        for (const FormatCase& c : cases) {
            SCOPED_TRACE(std::string(d->name) + ": " + c.what);
            // Starts at a value other than 0, so the check for 0 after a refusal passes only if
            // open itself cleared it.
            int32_t handle = 77;
            EXPECT_EQ(d->open(&handle, WAVE_MAPPER, &c.format, DWORD_PTR(&window), 0, CALLBACK_WINDOW), c.expected);
            if (c.expected == MMSYSERR_NOERROR) {
                // Closed at once and through the same direction, as this handle never enters the
                // fixture's list.
                EXPECT_EQ(d->close(handle), MMSYSERR_NOERROR);
            } else {
                EXPECT_EQ(handle, 0);
            }
        }
}

// Each call here breaks one rule, or two to show which is judged first. A null pointer leaves the
// handle at 77, while an unknown device already sets it to 0, so the handle tells how far the call
// got.
TEST_F(CallRules, OpenNeedsItsPointersThenAKnownDeviceBeforeTheFormatCounts)
{
    const WAVEFORMATEX good = telephone();
    WAVEFORMATEX bad = good;
    bad.wFormatTag = 0;
    for (const Direction* d : Directions) {
        SCOPED_TRACE(d->name);
        int32_t handle = 77;
        EXPECT_EQ(d->open(nullptr, WAVE_MAPPER, &good, 0, 0, 0), MMSYSERR_INVALPARAM);
        EXPECT_EQ(d->open(&handle, WAVE_MAPPER, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
        EXPECT_EQ(handle, 77);  // nothing to open: the handle is not touched
        EXPECT_EQ(d->open(&handle, 4000, &good, 0, 0, 0), MMSYSERR_BADDEVICEID);
        EXPECT_EQ(handle, 0);
        // Both the device and the format are wrong here; the code for the device shows that it is
        // checked before the format.
        EXPECT_EQ(d->open(&handle, 4000, &bad, 0, 0, 0), MMSYSERR_BADDEVICEID);
    }
}

TEST_F(CallRules, OnlyACallbackFlaggedAsAWindowIsTold)
{
    const WAVEFORMATEX format = telephone();
    int32_t quiet = 0;
    // The window's address is passed as usual but the flags are 0, so nothing says that the value
    // is a window.
    ASSERT_EQ(waveOutOpen(&quiet, WAVE_MAPPER, &format, DWORD_PTR(&window), 0, 0), MMSYSERR_NOERROR);
    // Closed before the pump, so that a message for the opening or for the closing would have
    // shown up in the list.
    EXPECT_EQ(waveOutClose(quiet), MMSYSERR_NOERROR);
    pump();
    EXPECT_TRUE(messages.empty());
    open(Output);
    pump();
    // Compares the whole list: one message, and none left over from the quiet device. This device
    // stays open until the destructor, so no closing message is due yet.
    EXPECT_EQ(messages, std::vector<uint32_t>{MM_WOM_OPEN});
}

// A header with a second of sound behind it: long enough that no device is done with it during
// the call that queues it.
struct Block {
    // 8000 bytes at 8000 bytes a second make the second of sound; 0x80 is the middle of unsigned
    // 8-bit samples, so it is silence. Parentheses matter: braces would make a vector of two
    // elements.
    std::vector<char> bytes = std::vector<char>(8000, char(0x80));
    WAVEHDR header;
    Block()
    {
        // The header points into this object's own vector. A copy of the block would still point
        // at the first one's bytes, so pass it by pointer or reference.
        header.lpData = bytes.data();
        header.dwBufferLength = DWORD(bytes.size());
    }
};

// How far the block is taken before the judged call. The states build on each other: a queued
// block has been prepared first.
enum class Before { Fresh, Prepared, Queued };

struct HeaderCase {
    const char* what;
    Before before;
    void (*change)(WAVEHDR&);                           // nullptr: the block as it is
    MMRESULT (*call)(const Direction&, int32_t, WAVEHDR*);  // the call judged
    MMRESULT expected;
};

// These three pass the correct size and have the signature of HeaderCase::call, so the table can
// name them directly; cases about a wrong size or handle use a lambda.
MMRESULT prepare(const Direction& d, int32_t h, WAVEHDR* w) { return d.prepare(h, w, WAVEHDR_SIZE); }
MMRESULT queue(const Direction& d, int32_t h, WAVEHDR* w) { return d.queue(h, w, WAVEHDR_SIZE); }
MMRESULT unprepare(const Direction& d, int32_t h, WAVEHDR* w) { return d.unprepare(h, w, WAVEHDR_SIZE); }
void noData(WAVEHDR& w) { w.lpData = nullptr; }

// The table follows the order of the checks: handle, then header and size, then flags and data.
// "No device and no header" breaks all of the first group at once and still gets the handle's
// code.
TEST_F(CallRules, EachHeaderRuleRefusesItsCallAndLeavesTheHeaderAsItWas)
{
    const HeaderCase cases[] = {
        // The handle is looked at first.
        {"prepare on no device", Before::Fresh, nullptr,
         [](const Direction& d, int32_t, WAVEHDR* w) { return prepare(d, 0, w); }, MMSYSERR_INVALHANDLE},
        {"queue on a handle never given out", Before::Prepared, nullptr,
         [](const Direction& d, int32_t h, WAVEHDR* w) { return queue(d, h + 100, w); }, MMSYSERR_INVALHANDLE},
        {"no device and no header", Before::Fresh, nullptr,
         [](const Direction& d, int32_t, WAVEHDR*) { return d.unprepare(0, nullptr, 0); }, MMSYSERR_INVALHANDLE},
        // Then the header and its size.
        {"prepare no header", Before::Fresh, nullptr,
         [](const Direction& d, int32_t h, WAVEHDR*) { return prepare(d, h, nullptr); }, MMSYSERR_INVALPARAM},
        {"prepare a short size", Before::Fresh, nullptr,
         [](const Direction& d, int32_t h, WAVEHDR* w) { return d.prepare(h, w, WAVEHDR_SIZE - 1); }, MMSYSERR_INVALPARAM},
        {"queue no header", Before::Fresh, nullptr,
         [](const Direction& d, int32_t h, WAVEHDR*) { return queue(d, h, nullptr); }, MMSYSERR_INVALPARAM},
        {"queue a long size", Before::Prepared, nullptr,
         [](const Direction& d, int32_t h, WAVEHDR* w) { return d.queue(h, w, WAVEHDR_SIZE + 1); }, MMSYSERR_INVALPARAM},
        {"unprepare size 0", Before::Prepared, nullptr,
         [](const Direction& d, int32_t h, WAVEHDR* w) { return d.unprepare(h, w, 0); }, MMSYSERR_INVALPARAM},
        // Then the header's flags and data.
        {"queue unprepared", Before::Fresh, nullptr, queue, WAVERR_UNPREPARED},
        {"queue twice", Before::Queued, nullptr, queue, WAVERR_STILLPLAYING},
        {"unprepare in queue", Before::Queued, nullptr, unprepare, WAVERR_STILLPLAYING},
        {"close holding a block", Before::Queued, nullptr,
         [](const Direction& d, int32_t h, WAVEHDR*) { return d.close(h); }, WAVERR_STILLPLAYING},
        {"queue a length without data", Before::Prepared, noData, queue, MMSYSERR_INVALPARAM},
        // What the rules let through.
        {"queue an empty block without data", Before::Prepared,
         [](WAVEHDR& w) { w.lpData = nullptr, w.dwBufferLength = 0; }, queue, MMSYSERR_NOERROR},
        {"prepare twice", Before::Prepared, nullptr, prepare, MMSYSERR_NOERROR},
        {"prepare without data", Before::Fresh, noData, prepare, MMSYSERR_NOERROR},
        {"unprepare a prepared block", Before::Prepared, nullptr, unprepare, MMSYSERR_NOERROR},
    };
    for (const Direction* d : Directions)
        for (const HeaderCase& c : cases) {
            SCOPED_TRACE(std::string(d->name) + ": " + c.what);
            const int32_t handle = open(*d);
            Block block;
            if (c.before != Before::Fresh) {
                ASSERT_EQ(prepare(*d, handle, &block.header), MMSYSERR_NOERROR);
            }
            if (c.before == Before::Queued) {
                ASSERT_EQ(queue(*d, handle, &block.header), MMSYSERR_NOERROR);
            }
            // Applied after preparing, so a case can take the data away from a header that was
            // prepared with it. That is how a block gets as far as the queue call with a length
            // but no data.
            if (c.change)
                c.change(block.header);
            // Taken after the set-up and the change, so the comparison below sees only what the
            // judged call did to the flags.
            const DWORD flags = block.header.dwFlags;
            EXPECT_EQ(c.call(*d, handle, &block.header), c.expected);
            if (c.expected != MMSYSERR_NOERROR) {
                EXPECT_EQ(block.header.dwFlags, flags);
            }
            // Cleans up whatever state the case ended in. Reset makes the device give up a queued
            // block, as unpreparing it in the queue would be refused. The results are not checked,
            // since the header may never have been prepared or may be unprepared already. It all
            // happens before the block goes out of scope, as the device may hold its address until
            // then.
            d->reset(handle);
            d->unprepare(handle, &block.header, WAVEHDR_SIZE);
            closeAll();
        }
}

// Both streams are open, so each handle is valid for its own direction and the refusals can come
// only from using it with the other. The destructor then closes both with success expected, which
// also shows that the refused waveInClose left the output open.
TEST_F(CallRules, AStreamAnswersOnlyToItsOwnDirection)
{
    const int32_t out = open(Output);
    const int32_t in = open(Input);
    Block block;
    EXPECT_EQ(waveInPrepareHeader(out, &block.header, WAVEHDR_SIZE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutPrepareHeader(in, &block.header, WAVEHDR_SIZE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(out), MMSYSERR_INVALHANDLE);
    // Neither of the two refused prepare calls marked the header.
    EXPECT_EQ(block.header.dwFlags, 0u);
}

#ifdef GRISP_SCRIPTED_WAVE
// The double still lists the calls the rules refused, with their codes, for tests that follow the
// exact order of calls.
TEST_F(CallRules, TheScriptedBackendListsRefusedCallsToo)
{
    const int32_t handle = open(Output);
    Block block;
    // The length stays 8000 while the data pointer is null: preparing such a header is allowed,
    // queuing it is not.
    block.header.lpData = nullptr;
    waveOutPrepareHeader(handle, &block.header, WAVEHDR_SIZE);
    waveOutWrite(handle, &block.header, WAVEHDR_SIZE);
    const auto writes = wave.callsNamed("waveOutWrite");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].result, MMSYSERR_INVALPARAM);
    EXPECT_EQ(writes[0].header, &block.header);
    // The refused write is in the list of calls, but its block never reached the queue.
    EXPECT_TRUE(wave.queuedOutput().empty());
}
#endif

} // namespace
