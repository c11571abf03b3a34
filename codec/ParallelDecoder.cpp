#include "ParallelDecoder.h"

#include "UsableProcessors.h"

#include <algorithm>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grisp {

namespace {

// A thread waiting for a segment's starting state waits less than a summary takes: it spins
// rather than sleeping, since a sleeping thread may be woken only milliseconds later on a busy
// machine.
void relax()
{
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// About 20 microseconds.
constexpr int SpinsBeforeSleeping = 1000;

} // namespace

ParallelDecodePlan ParallelDecodePlan::forThisMachine()
{
    ParallelDecodePlan plan;
    plan.threads = static_cast<int>(std::clamp(UsableProcessors(), 1u, 8u));
    plan.minimumSegment = 64 * 1024;
    return plan;
}

ParallelDecoder::ParallelDecoder(const ParallelDecodePlan& plan) : plan_(plan) {}

ParallelDecoder::~ParallelDecoder()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

void ParallelDecoder::startHelpers()
{
    helpersStarted_ = true;
    // The thread that waits for a run takes part in it, so one fewer is started.
    for (int k = 1; k < plan_.threads; ++k) {
        try {
            helpers_.emplace_back(&ParallelDecoder::work, this, helpers_.size());
        } catch (const std::system_error&) {
            break; // no more threads to be had: the caller decodes with the ones there are
        }
    }
}

void ParallelDecoder::decodeSegment(const Segment& segment, AdpcmState& state) const
{
    const int32_t count = segment.end - segment.begin;
    if (sixteen_)
        DecodeBlock16(source_ + segment.begin, static_cast<int16_t*>(destination_) + 2 * int64_t{segment.begin}, state,
                      count, plan_.variant);
    else
        DecodeBlock(source_ + segment.begin, static_cast<uint8_t*>(destination_) + 2 * int64_t{segment.begin}, state,
                    count, plan_.variant);
}

namespace {

// Extends a chain of known starting values as far as ready(k) allows, with step(k) working out
// value k from value k - 1. One thread at a time does it; a thread that finds another at it
// leaves, and the one at it looks again after letting go, so a summary finished meanwhile is never
// left unused.
template <typename Ready, typename Step>
void extend(std::atomic<bool>& taken, std::atomic<int>& chain, int end, Ready ready, Step step)
{
    for (;;) {
        if (taken.exchange(true, std::memory_order_acquire)) return;
        int known = chain.load(std::memory_order_relaxed);
        const int had = known;
        while (known < end && ready(known)) {
            step(known);
            chain.store(++known, std::memory_order_release);
        }
        taken.store(false, std::memory_order_seq_cst);
        if (known != had) chain.notify_all();
        if (known >= end || !ready(known)) return;
    }
}

} // namespace

void ParallelDecoder::advanceSteps()
{
    extend(
        stepsTaken_, steps_, segmentsOfRun_, [&](int k) { return stepped_[k - 1].load(std::memory_order_acquire); },
        [&](int k) {
            const Segment& before = segments_[k - 1];
            segments_[k].startIndex =
                StepIndexAfter(before.halves[1], StepIndexAfter(before.halves[0], before.startIndex));
        });
}

void ParallelDecoder::advanceChain()
{
    extend(
        chainTaken_, chain_, segmentsOfRun_, [&](int k) { return summarized_[k - 1].load(std::memory_order_acquire); },
        [&](int k) {
            const Segment& before = segments_[k - 1];
            const uint8_t* codes = source_ + before.begin;
            const int32_t half = (before.end - before.begin) / 2;
            const AdpcmState middle = AfterStretch(codes, half, before.halves[0], before.start, plan_.variant);
            segments_[k].start =
                AfterStretch(codes + half, before.end - before.begin - half, before.halves[1], middle, plan_.variant);
        });
}

// Waits until the chain has passed the given segment, helping it on. A short spin, then sleep:
// the thread that holds the summary wanted may have been put aside by the system, and spinning
// on would only keep it waiting longer.
template <typename Advance>
void ParallelDecoder::waitFor(std::atomic<int>& chain, int beyond, Advance advance)
{
    for (int spins = 0; chain.load(std::memory_order_acquire) <= beyond; ++spins) {
        advance();
        const int known = chain.load(std::memory_order_acquire);
        if (known > beyond) break;
        if (spins < SpinsBeforeSleeping)
            relax();
        else
            chain.wait(known, std::memory_order_acquire);
    }
}

// Summarizes segment i as two halves side by side, which is faster than one stretch.
void ParallelDecoder::summarize(int i)
{
    Segment& segment = segments_[i];
    const uint8_t* codes = source_ + segment.begin;
    const int32_t half = (segment.end - segment.begin) / 2;
    const int32_t rest = segment.end - segment.begin - half;
    SummarizeSteps(codes, half, segment.halves[0]);
    SummarizeSteps(codes + half, rest, segment.halves[1]);
    stepped_[i].store(true, std::memory_order_release);
    advanceSteps();
    int32_t firstIndex = 0;
    int32_t secondIndex = 0;
    if (segment.halves[0].settledAt > half || segment.halves[1].settledAt > rest) {
        waitFor(steps_, i, [&] { advanceSteps(); });
        firstIndex = segment.startIndex;
        secondIndex = StepIndexAfter(segment.halves[0], firstIndex);
    }
    SummarizeLevels(codes, half, firstIndex, segment.halves[0], codes + half, rest, secondIndex, segment.halves[1],
                    plan_.variant);
    summarized_[i].store(true, std::memory_order_release);
    advanceChain();
}

// Takes work from the run's list until none is left.
void ParallelDecoder::takePart()
{
    const int n = segmentsOfRun_;
    for (int i; (i = nextSummary_.fetch_add(1, std::memory_order_relaxed)) < n - 1;) summarize(i);
    for (int j; (j = nextDecode_.fetch_add(1, std::memory_order_relaxed)) < n;) {
        waitFor(chain_, j, [&] { advanceChain(); });
        Segment& segment = segments_[j];
        AdpcmState state = segment.start;
        decodeSegment(segment, state);
        segment.after = state;
    }
}

void ParallelDecoder::work(size_t)
{
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            started_.wait(lock, [&] { return stopping_ || run_ != seen; });
            if (stopping_) return;
            seen = run_;
            ++busy_;
        }
        takePart();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        finished_.notify_one();
    }
}

void ParallelDecoder::post(const uint8_t* source, void* destination, bool sixteen, AdpcmState state, int32_t count)
{
    count = std::max(count, 0);
    const int32_t minimum = std::max<int32_t>(plan_.minimumSegment, 1);
    if (plan_.threads > 1 && count >= minimum && !helpersStarted_) startHelpers();
    // With two processors a run is not cut: one thread decodes it whole while the caller reads
    // and writes, which costs half the work of summaries and gains as much.
    const int segments = plan_.threads == 2 ? 1
                                            : static_cast<int>(std::clamp<int64_t>(
                                                  count / minimum, 1, static_cast<int64_t>(helpers_.size()) + 1));
    // A helper woken for the last run only now may still be looking at its (empty) list: the run
    // is laid out once none is.
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return busy_ == 0; });
    source_ = source;
    destination_ = destination;
    sixteen_ = sixteen;
    if (helpers_.empty() || count < minimum) {
        // Not worth waking a thread for: decoded here and now.
        lock.unlock();
        Segment whole;
        whole.end = count;
        decodeSegment(whole, state);
        inlineState_ = state;
        ranInline_ = true;
        return;
    }

    segments_.resize(static_cast<size_t>(segments));
    if (summarizedSize_ < static_cast<size_t>(segments)) {
        stepped_ = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(segments));
        summarized_ = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(segments));
        summarizedSize_ = static_cast<size_t>(segments);
    }
    // Each of the first segments - 1 threads summarizes a segment and then decodes one; the last
    // decodes the first segment from the start. Cut in two, the first segment is twice as
    // long, as the other thread summarizes it in half the time it takes to decode; with more, the
    // first summary would then hold up the chain, and all are alike.
    const int64_t firstShare = segments == 2 ? 2 : 1;
    const int64_t shares = segments - 1 + firstShare;
    for (int j = 0; j < segments; ++j) {
        Segment& segment = segments_[static_cast<size_t>(j)];
        segment.begin = j == 0 ? 0 : static_cast<int32_t>(int64_t{count} * (j - 1 + firstShare) / shares);
        segment.end = static_cast<int32_t>(int64_t{count} * (j + firstShare) / shares);
        stepped_[j].store(false, std::memory_order_relaxed);
        summarized_[j].store(false, std::memory_order_relaxed);
    }
    segments_[0].start = state;
    segments_[0].startIndex = state.stepIndex;
    segmentsOfRun_ = segments;
    nextSummary_.store(0, std::memory_order_relaxed);
    nextDecode_.store(0, std::memory_order_relaxed);
    steps_.store(1, std::memory_order_relaxed);
    chain_.store(1, std::memory_order_relaxed);
    ranInline_ = false;
    ++run_; // the mutex publishes the run to the helpers
    lock.unlock();
    started_.notify_all();
}

void ParallelDecoder::start(const uint8_t* source, uint8_t* destination, AdpcmState state, int32_t count)
{
    post(source, destination, false, state, count);
}

void ParallelDecoder::start16(const uint8_t* source, int16_t* destination, AdpcmState state, int32_t count)
{
    post(source, destination, true, state, count);
}

AdpcmState ParallelDecoder::finish()
{
    if (ranInline_) return inlineState_;
    takePart();
    {
        // Every piece of work is taken; the helpers still at one finish it. A helper that wakes
        // only now finds the list empty and leaves at once.
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return busy_ == 0; });
    }
    ranInline_ = true; // a second finish returns the same state
    inlineState_ = segments_[static_cast<size_t>(segmentsOfRun_) - 1].after;
    return inlineState_;
}

void ParallelDecoder::decode(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count)
{
    start(source, destination, state, count);
    state = finish();
}

void ParallelDecoder::decode16(const uint8_t* source, int16_t* destination, AdpcmState& state, int32_t count)
{
    start16(source, destination, state, count);
    state = finish();
}

} // namespace grisp
