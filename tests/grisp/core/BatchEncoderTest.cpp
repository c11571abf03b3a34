// BatchEncoder reading a file's frames by position inside the encoder's threads, from data in
// memory that can be made to come short or fail at any offset: what it keeps of the data, what
// it reports, and that the kept part is always the stream coded in one piece.
#include "BatchEncoder.h"
#include "CoreFixture.h"

#include <cerrno>
#include <cstring>
#include <vector>

using namespace coretest;

namespace {

constexpr int Channels = 5; // 10-byte frames: 6553 to a block, so blocks start at odd frames too
constexpr int FrameBytes = 2 * Channels; // 16-bit samples
constexpr int64_t Start = 44;            // offset of the first frame

// 16-bit frames of an irregular signal, laid out from offset Start.
Bytes frames(int count)
{
    Bytes out(size_t(Start), 'h');
    int v = 0;
    for (int f = 0; f < count; ++f) {
        v = (v * 7 + f * 13 + 5) % 20000 - 10000;
        for (int c = 0; c < Channels; ++c) out += le16(static_cast<unsigned>(v + 100 * c) & 0xFFFF);
    }
    return out;
}

// The first count frames coded as one stream; oddLast: an odd last sample coded twice, as at the
// end of the data (otherwise it is left out, waiting for a partner).
Bytes stream(const Bytes& file, const grisp::SampleConverter& converter, int64_t count, bool oddLast)
{
    std::vector<uint16_t> samples(size_t(count) + 1);
    converter.convertFrames(reinterpret_cast<const uint8_t*>(file.data()) + Start, static_cast<int>(count),
                            samples.data());
    if (count % 2) {
        if (oddLast) samples[size_t(count)] = samples[size_t(count) - 1], ++count;
        else --count;
    }
    Bytes out(size_t(count / 2), '\0');
    AdpcmState state;
    EncodeBlock12(samples.data(), reinterpret_cast<uint8_t*>(out.data()), state, static_cast<int32_t>(count),
                  AdpcmVariant::Dialogic);
    return out;
}

std::string errorTextOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EInOutError& e) {
        return e.what();
    } catch (...) {
        return "another exception";
    }
}

class BatchEncoderTest : public CoreTest {};

// One batch of 64 Ki frames cut into 8 segments, their bytes read by four threads: complete,
// ending early within a later thread's segment (the file truncated while it is read: the data end
// there, an odd last frame coded as at the end), and a read failing (the frames before the
// failed block kept, an odd one left out, the error handed back).
TEST_F(BatchEncoderTest, ReadsThatComeShortOrFailKeepTheStreamBeforeThem)
{
    constexpr int64_t Frames = 65535;
    const Bytes file = frames(static_cast<int>(Frames));
    grisp::SampleFormat format;
    format.bytesPerSample = 2;
    format.channels = Channels;
    const grisp::SampleConverter converter(format, 12);
    const int64_t noFault = INT64_MAX;
    const struct {
        const char* what;
        int64_t shortFrom; // reads end at this offset
        int64_t failFrom;  // a read reaching this offset fails
        int64_t frames;    // frames kept, when known
        bool ended;
    } cases[] = {
        {"complete, odd last frame", noFault, noFault, Frames, false},
        {"ends in a frame of a later segment", Start + 40001 * FrameBytes + 2, noFault, 40001, true},
        {"ends at the first frame", Start, noFault, 0, true},
        {"fails in a later segment", noFault, Start + 50000 * FrameBytes + 5, -1, false},
        {"fails in a block that starts at an odd frame", noFault, Start + 31500 * FrameBytes, -1, false},
        {"fails at the first frame", noFault, Start, 0, false},
        {"comes short before a failure further on", Start + 30000 * FrameBytes, Start + 50000 * FrameBytes, 30000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const grisp::BatchEncoder::ReadAt read = [&](int64_t at, void* data, int count) {
            if (at + count > c.failFrom) throw ByteFile::errorFor(EIO);
            const int n = static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(file.size(), c.shortFrom) - at, 0, count));
            std::memcpy(data, file.data() + at, size_t(n));
            return n;
        };
        ByteFile output = ByteFile::create(path("out.vox"));
        grisp::BatchEncoder::Taken taken;
        {
            grisp::OutputBuffer buffer(output);
            AdpcmState state;
            ParallelPlan plan;
            plan.threads = 4;
            plan.minimumSegment = 2048;
            plan.runIn = 1024;
            plan.checkpointSpacing = 1024;
            grisp::BatchEncoder encoder(buffer, state, plan);
            ASSERT_GE(encoder.batchFrames(), Frames);
            taken = encoder.encodeAt(read, converter, FrameBytes, Start, Frames, true);
            encoder.finish();
            EXPECT_EQ(encoder.samples(), taken.frames);
        }
        output.close();
        const bool failed = c.failFrom != noFault && c.shortFrom == noFault;
        EXPECT_EQ(static_cast<bool>(taken.error), failed);
        if (taken.error) {
            EXPECT_EQ(errorTextOf(taken.error), "I/O error 5");
        }
        EXPECT_EQ(taken.dataEnded, c.ended);
        if (c.frames >= 0) {
            EXPECT_EQ(taken.frames, c.frames);
        } else {
            // The failed block starts at most a block and a run-in before the failing byte.
            const int64_t failedFrame = (c.failFrom - Start) / FrameBytes;
            EXPECT_EQ(taken.frames % 2, 0);
            EXPECT_LE(taken.frames, failedFrame);
            EXPECT_GE(taken.frames, failedFrame - 65536 / FrameBytes - 1024);
        }
        EXPECT_EQ(taken.end, c.ended ? std::min(c.shortFrom, Start + Frames * FrameBytes)
                                     : Start + taken.frames * FrameBytes);
        EXPECT_TRUE(readFile(path("out.vox")) == stream(file, converter, taken.frames, !failed));
    }
}

} // namespace
