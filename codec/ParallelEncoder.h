// Encodes long runs of samples on several threads, with exactly the bytes and final state that
// EncodeBlock gives for each run.
//
// The encoder's state forgets where it started within a few hundred samples of real sound: two
// encoders given the same samples from different states soon hold the same predictor and step
// index, and from then on write the same codes. So a run is cut into segments, two per thread,
// which each thread encodes side by side (EncodeBlockPair), so even one thread gains; every
// segment but the first is started from the silent state a little before its beginning and run
// in to it, and encoded from there while the state it reaches is noted every so often.
// A WAV that is itself the full-resolution decoding of codes under the same reconstruction is
// the exception: an encoder that holds the decoder's state reproduces it exactly, and one started
// anywhere else never meets it. So a segment is first started from the state its samples show
// (the sample before it as the predictor, with the step index under which the next samples come
// out exactly), and from the run-in only where no step index does.
// When all are done, each segment's starting state is compared with the state the segment before
// it ended in. Where they differ (silence, say, where two encoders may stay apart for ever), the
// segment is encoded again from that state until it meets one of the noted states, after which
// the first encoding was right; such segments are coded again side by side, round after round,
// until every segment starts where the one before it ends. The result never depends on how the
// run was cut or how many threads there were; only the time does.
//
// The threads are started with the first run long enough to be cut and kept for every run after
// it: a thread that has settled on a processor of its own wakes there for the next run, where a
// new one would first queue behind its creator (measured: two processors then often did the work
// of one).
#pragma once

#include "Adpcm.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace grisp {

struct ParallelPlan {
    int threads = 1;               // threads coding at once, two segments each
    int32_t minimumSegment = 0;    // samples; a run is never cut into shorter segments
    int32_t runIn = 0;             // samples coded ahead of a segment to settle its state
    int32_t checkpointSpacing = 0; // samples between the noted states
    AdpcmVariant variant = AdpcmVariant::Dialogic; // the reconstruction the codes are made for

    // One thread per processor this process may use (at most 8), segments of at least 256 Ki
    // samples.
    static ParallelPlan forThisMachine();
};

class ParallelEncoder {
public:
    explicit ParallelEncoder(const ParallelPlan& plan);
    ~ParallelEncoder();
    ParallelEncoder(const ParallelEncoder&) = delete;
    ParallelEncoder& operator=(const ParallelEncoder&) = delete;

    // As EncodeBlock: count samples into count / 2 bytes, an odd last sample left uncoded.
    void encode(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count);
    // The same for 12-bit samples (0..4095), with exactly the bytes and state EncodeBlock12 gives.
    void encode12(const uint16_t* source, uint8_t* destination, AdpcmState& state, int32_t count);

    // Makes samples first .. first + count - 1 of a run into out; called from several threads at
    // once, for stretches that may overlap.
    using SampleMaker = std::function<void(int32_t first, int32_t count, uint16_t* out)>;
    // As encode12, with the samples made by make inside the threads: each makes the samples of
    // its own segments into samples (room for count), so the making runs side by side too.
    void encode12(const SampleMaker& make, uint16_t* samples, uint8_t* destination, AdpcmState& state,
                  int32_t count);

    // Samples the last run coded again because a segment's starting state was wrong.
    int64_t recodedSamples() const { return recoded_; }

private:
    struct Segment {
        int32_t begin = 0; // first sample, always even
        int32_t end = 0;   // one past the last sample, always even
        AdpcmState start;  // the state the segment was encoded from
        // The state after each stretch of checkpointSpacing samples (the last one maybe
        // shorter); the last entry is the state at the segment's end.
        std::vector<AdpcmState> noted;
    };

    void run(const uint8_t* narrow, const uint16_t* wide, uint8_t* destination, AdpcmState& state, int32_t count);
    // Codes count samples from sample at of the run's source.
    void block(int32_t at, int32_t count, AdpcmState& state, uint8_t* destination) const;
    void runIn(int32_t first, int32_t last, AdpcmState& state) const;
    AdpcmState startingState(int32_t begin) const;
    bool stateShownBy(int32_t begin, AdpcmState& state) const;
    void startHelpers();
    void work(size_t helper);
    void encodeSegments(Segment* first, AdpcmState firstState, Segment* second);
    void makeSamples(const Segment& segment) const;
    void recode(Segment& segment, AdpcmState state);
    void recodeShare(size_t from, size_t participants);
    void waitForHelpers();

    const ParallelPlan plan_;
    int32_t spacing_;      // samples between noted states, even
    int32_t ahead_;        // samples of run-in, even
    std::vector<Segment> segments_;
    const uint8_t* narrow_ = nullptr; // the run's samples: 8-bit ones,
    const uint16_t* wide_ = nullptr;  // or 12-bit ones
    const SampleMaker* make_ = nullptr; // set when the 12-bit ones are still to be made
    uint16_t* made_ = nullptr;          // where they are made (wide_)
    uint8_t* destination_ = nullptr;
    int32_t total_ = 0;     // samples of the run
    std::atomic<int64_t> recoded_{0};
    struct Redo {
        size_t segment = 0;
        AdpcmState from; // the state the segment before ended in
    };
    std::vector<Redo> redo_; // the segments of a round of recoding
    bool recoding_ = false;  // the run posted last is such a round

    std::mutex mutex_;
    std::condition_variable started_;  // a run is posted, or the encoder is going
    std::condition_variable finished_; // a helper is done with its segment
    uint64_t run_ = 0;                 // number of the run posted last
    int segmentsOfRun_ = 0;            // segments of that run
    int busy_ = 0;                     // helpers still coding it
    bool stopping_ = false;
    bool helpersStarted_ = false;
    std::vector<std::thread> helpers_; // helper k codes segments 2k + 2 and 2k + 3
};

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::ParallelPlan;
using grisp::ParallelEncoder;
#endif
