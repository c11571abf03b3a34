// Decodes long runs of codes on several threads, with exactly the samples and final state that
// DecodeBlock (8-bit) or DecodeBlock16 (16-bit) give for each run.
//
// A run is cut into segments. The state each segment starts from is found without decoding what
// comes before it: what a stretch of codes does to the state composes as one add-and-clamp of the
// step index and one of the predictor (AdpcmStretch.h). So the threads first summarize every
// segment but the last: the step index's composition from the codes alone, then the predictor's,
// which for a segment whose step index never settles waits for the segment's true starting step
// index. These follow one from the other as the step summaries come in, and the starting states
// likewise as the full summaries do (a cheap step each); each segment is then decoded from its
// true state straight into the destination. Work is taken from a shared list, so a thread the
// system wakes late takes what is left rather than holding up the others, and the thread that
// waits for the run takes part in it. The samples never depend on the cut or the number of
// threads; only the time does.
//
// The caller may read the next input or write the last output while a run is decoded (start,
// then finish). The threads start with the first run and are kept for every run after it, as
// ParallelEncoder's are.
#pragma once

#include "Adpcm.h"
#include "AdpcmStretch.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace grisp {

struct ParallelDecodePlan {
    int threads = 1;            // threads decoding at once
    int32_t minimumSegment = 0; // bytes of codes; a run is never cut into shorter segments
    AdpcmVariant variant = AdpcmVariant::Dialogic;

    // One thread per processor this process may use (at most 8), segments of at least 64 KiB.
    static ParallelDecodePlan forThisMachine();
};

class ParallelDecoder {
public:
    explicit ParallelDecoder(const ParallelDecodePlan& plan);
    ~ParallelDecoder();
    ParallelDecoder(const ParallelDecoder&) = delete;
    ParallelDecoder& operator=(const ParallelDecoder&) = delete;

    // As DecodeBlock and DecodeBlock16: count bytes into 2 * count samples.
    void decode(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count);
    void decode16(const uint8_t* source, int16_t* destination, AdpcmState& state, int32_t count);

    // The same, left running: source and destination must stay untouched until finish(), which
    // takes part in what is left of the run, waits for it and returns the state after it. With one
    // thread, or a run too short to cut, start decodes at once.
    void start(const uint8_t* source, uint8_t* destination, AdpcmState state, int32_t count);
    void start16(const uint8_t* source, int16_t* destination, AdpcmState state, int32_t count);
    AdpcmState finish();

private:
    struct Segment {
        int32_t begin = 0;
        int32_t end = 0;
        AdpcmStretch halves[2]; // the summary, as two halves (summarized side by side)
        int32_t startIndex = 0; // valid once steps_ has passed this segment
        AdpcmState start;       // valid once chain_ has passed this segment
        AdpcmState after;       // the state after the segment, from decoding it (the last only)
    };

    void post(const uint8_t* source, void* destination, bool sixteen, AdpcmState state, int32_t count);
    void startHelpers();
    void work(size_t helper);
    void takePart();
    void summarize(int segment);
    void advanceSteps();
    void advanceChain();
    template <typename Advance>
    void waitFor(std::atomic<int>& chain, int beyond, Advance advance);
    void decodeSegment(const Segment& segment, AdpcmState& state) const;

    const ParallelDecodePlan plan_;
    std::vector<Segment> segments_;
    std::unique_ptr<std::atomic<bool>[]> stepped_;    // the step summary of each segment is done
    std::unique_ptr<std::atomic<bool>[]> summarized_; // the whole summary is done
    size_t summarizedSize_ = 0;
    const uint8_t* source_ = nullptr;
    void* destination_ = nullptr;
    bool sixteen_ = false;
    AdpcmState inlineState_; // the result of a run decoded inside start
    bool ranInline_ = false;

    // The run's shared list: summaries of segments 0 .. n - 2 first, then decodes of 0 .. n - 1.
    int segmentsOfRun_ = 0;
    std::atomic<int> nextSummary_{0};
    std::atomic<int> nextDecode_{0};
    std::atomic<int> steps_{0};           // segments whose starting step index is known
    std::atomic<bool> stepsTaken_{false}; // a thread is extending steps_
    std::atomic<int> chain_{0};           // segments whose starting state is known
    std::atomic<bool> chainTaken_{false}; // a thread is extending chain_

    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable finished_;
    uint64_t run_ = 0;
    int busy_ = 0; // helpers inside the run
    bool stopping_ = false;
    bool helpersStarted_ = false;
    std::vector<std::thread> helpers_;
};

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::ParallelDecodePlan;
using grisp::ParallelDecoder;
#endif
