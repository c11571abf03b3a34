#include "ParallelDecoder.h"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

unsigned usableProcessors()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

// Time to summarize a byte against the time to decode it, measured with bench/codec_bench on a
// Zen 3; it only sets how the run is cut.
constexpr double SummaryCost = 0.6;

} // namespace

ParallelDecodePlan ParallelDecodePlan::forThisMachine()
{
    ParallelDecodePlan plan;
    plan.threads = static_cast<int>(std::clamp(usableProcessors(), 1u, 8u));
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
    for (int k = 0; k < plan_.threads; ++k) {
        try {
            helpers_.emplace_back(&ParallelDecoder::work, this, helpers_.size());
        } catch (const std::system_error&) {
            break; // no more threads to be had: the runs are cut into fewer segments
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

// Segment j's part of a run: summarize segment j - 1, wait for its start, publish this one's,
// decode.
void ParallelDecoder::run(size_t j)
{
    Segment& segment = segments_[j];
    if (j > 0) {
        const Segment& before = segments_[j - 1];
        const uint8_t* codes = source_ + before.begin;
        const int32_t count = before.end - before.begin;
        const AdpcmStretch summary = SummarizeCodes(codes, count, plan_.variant);
        for (int known = published_.load(std::memory_order_acquire); known < static_cast<int>(j);
             known = published_.load(std::memory_order_acquire))
            published_.wait(known, std::memory_order_acquire);
        segment.start = AfterStretch(codes, count, summary, before.start, plan_.variant);
        published_.store(static_cast<int>(j) + 1, std::memory_order_release);
        published_.notify_all();
    }
    AdpcmState state = segment.start;
    decodeSegment(segment, state);
    segment.after = state;
}

void ParallelDecoder::work(size_t helper)
{
    uint64_t seen = 0;
    for (;;) {
        bool mine;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            started_.wait(lock, [&] { return stopping_ || run_ != seen; });
            if (stopping_) return;
            seen = run_;
            mine = helper < static_cast<size_t>(segmentsOfRun_);
        }
        if (!mine) continue;
        run(helper);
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
    source_ = source;
    destination_ = destination;
    sixteen_ = sixteen;
    const int32_t minimum = std::max<int32_t>(plan_.minimumSegment, 1);
    if (plan_.threads <= 1 || count < minimum) {
        // Not worth waking a thread for: decoded here and now.
        Segment whole;
        whole.end = count;
        decodeSegment(whole, state);
        inlineState_ = state;
        ranInline_ = true;
        return;
    }
    if (!helpersStarted_) startHelpers();
    const int segments = static_cast<int>(
        std::clamp<int64_t>(count / minimum, 1, static_cast<int64_t>(std::max<size_t>(helpers_.size(), 1))));
    if (helpers_.empty()) {
        Segment whole;
        whole.end = count;
        decodeSegment(whole, state);
        inlineState_ = state;
        ranInline_ = true;
        return;
    }

    // Lengths T, T - c T, T - c (T - c T), ...: each thread summarizes the segment before its own
    // in the time the first thread spends on the first segment's extra length.
    std::vector<double> weight(static_cast<size_t>(segments));
    double total = 0;
    for (int j = 0; j < segments; ++j) {
        weight[j] = j == 0 ? 1.0 : 1.0 - SummaryCost * weight[j - 1];
        total += weight[j];
    }
    segments_.resize(static_cast<size_t>(segments));
    double sum = 0;
    for (int j = 0; j < segments; ++j) {
        Segment& segment = segments_[static_cast<size_t>(j)];
        segment.begin = j == 0 ? 0 : segments_[j - 1].end;
        sum += weight[j];
        segment.end = j + 1 == segments ? count : static_cast<int32_t>(static_cast<double>(count) * sum / total);
    }
    segments_[0].start = state;
    ranInline_ = false;
    published_.store(1, std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        segmentsOfRun_ = segments;
        busy_ = segments;
        ++run_;
    }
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
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return busy_ == 0; });
    return segments_[static_cast<size_t>(segmentsOfRun_) - 1].after;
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
