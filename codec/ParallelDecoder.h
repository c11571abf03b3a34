// Decodes long runs of codes on several threads, with exactly the samples and final state that
// DecodeBlock (8-bit) or DecodeBlock16 (16-bit) give for each run.
//
// A run is cut into segments, one per thread. The state each segment starts from is found
// without decoding what comes before it: what a stretch of codes does to the state composes as
// one add-and-clamp of the predictor once the step index has settled (AdpcmStretch.h). So thread
// j first summarizes segment j - 1, takes the state segment j - 1 starts from as soon as thread
// j - 1 has published it, applies the summary to it, publishes the result and decodes segment j
// from that state straight into the destination. Thread 0 decodes segment 0 from the run's state
// at once. Summarizing costs less than decoding, so the segments after the first are made shorter
// by that much and all threads end together. The samples never depend on the cut or the number of
// threads; only the time does.
//
// All decoding runs on the decoder's own threads, so the caller may read the next input or write
// the last output while a run is decoded (start, then finish). The threads start with the first
// run and are kept for every run after it, as ParallelEncoder's are.
#pragma once

#include "Adpcm.h"
#include "AdpcmStretch.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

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
    // waits for the run and returns the state after it. With one thread, start decodes at once.
    void start(const uint8_t* source, uint8_t* destination, AdpcmState state, int32_t count);
    void start16(const uint8_t* source, int16_t* destination, AdpcmState state, int32_t count);
    AdpcmState finish();

private:
    struct Segment {
        int32_t begin = 0;
        int32_t end = 0;
        AdpcmState start; // valid once published
        AdpcmState after; // the state after the segment, from decoding it
    };

    void post(const uint8_t* source, void* destination, bool sixteen, AdpcmState state, int32_t count);
    void startHelpers();
    void work(size_t helper);
    void run(size_t segment);
    void decodeSegment(const Segment& segment, AdpcmState& state) const;

    const ParallelDecodePlan plan_;
    std::vector<Segment> segments_;
    const uint8_t* source_ = nullptr;
    void* destination_ = nullptr;
    bool sixteen_ = false;
    AdpcmState inlineState_; // the result of a run decoded inside start
    bool ranInline_ = false;

    // Segments whose start is known: 1 + the highest such index; waited on by the next thread.
    std::atomic<int> published_{0};

    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable finished_;
    uint64_t run_ = 0;
    int segmentsOfRun_ = 0;
    int busy_ = 0;
    bool stopping_ = false;
    bool helpersStarted_ = false;
    std::vector<std::thread> helpers_; // helper k decodes segment k
};
