#include "ParallelEncoder.h"

#include "UsableProcessors.h"

#include <algorithm>
#include <system_error>

namespace grisp {

namespace {

bool sameState(const AdpcmState& a, const AdpcmState& b)
{
    return a.predictor == b.predictor && a.stepIndex == b.stepIndex;
}

int32_t even(int32_t n)
{
    return n & ~1;
}

constexpr int32_t Page = 4096; // bytes, and samples

// Samples a state must reproduce exactly before a segment is started from it: ordinary sound is
// never reproduced that far by chance, and trying all the step indexes on them costs next to
// nothing beside a run-in.
constexpr int32_t Witnesses = 64;

} // namespace

ParallelPlan ParallelPlan::forThisMachine()
{
    ParallelPlan plan;
    plan.threads = static_cast<int>(std::clamp(UsableProcessors(), 1u, 8u));
    plan.minimumSegment = 256 * 1024;
    // An encoder started from silence meets the true state well within the run-in, on speech and
    // on noise alike (docs/performance.md has the measurement).
    plan.runIn = 4096;
    plan.checkpointSpacing = 4096;
    return plan;
}

ParallelEncoder::ParallelEncoder(const ParallelPlan& plan)
    : plan_(plan),
      spacing_(plan.checkpointSpacing > 0 ? even(std::min(plan.checkpointSpacing, INT32_MAX - 1) + 1) : INT32_MAX - 1),
      ahead_(even(std::clamp(plan.runIn, 0, INT32_MAX - 1) + 1))
{
}

void ParallelEncoder::block(int32_t at, int32_t count, AdpcmState& state, uint8_t* destination) const
{
    if (wide_)
        EncodeBlock12(wide_ + at, destination, state, count, plan_.variant);
    else
        EncodeBlock(narrow_ + at, destination, state, count, plan_.variant);
}

// Encodes samples first .. last (even) only for the state they leave, into scratch space: the
// bytes belong to the segment before, which another thread is writing.
// Samples still to be made are made into scratch space too: they are another thread's.
void ParallelEncoder::runIn(int32_t first, int32_t last, AdpcmState& state) const
{
    uint8_t scratch[1024];
    uint16_t samples[2 * sizeof scratch];
    for (int32_t at = first; at < last;) {
        const int32_t n = std::min<int32_t>(last - at, 2 * sizeof scratch);
        if (make_) {
            (*make_)(at, n, samples);
            EncodeBlock12(samples, scratch, state, n, plan_.variant);
        } else {
            block(at, n, state, scratch);
        }
        at += n;
    }
}

// The state of an encoder that reproduces the samples from begin - 1 on exactly: the sample
// before the segment is its predictor; the step index is the one under which the next samples
// come out as they are. False where no step index does (ordinary sound).
bool ParallelEncoder::stateShownBy(int32_t begin, AdpcmState& state) const
{
    const int32_t count = std::min(Witnesses, total_ - begin) + 1;
    if (begin < 1 || count < Witnesses / 2) return false;
    uint16_t samples[Witnesses + 1];
    if (make_)
        (*make_)(begin - 1, count, samples);
    else if (wide_)
        std::copy_n(wide_ + begin - 1, count, samples);
    else
        for (int32_t i = 0; i < count; ++i) samples[i] = static_cast<uint16_t>(narrow_[begin - 1 + i] * 16);
    for (int32_t stepIndex = 0; stepIndex <= 48; ++stepIndex) {
        AdpcmState trial{samples[0], stepIndex};
        int32_t i = 1;
        while (i < count) {
            EncodeSample(samples[i], trial, plan_.variant);
            if (trial.predictor != samples[i]) break;
            ++i;
        }
        if (i == count) {
            state = {samples[0], stepIndex};
            return true;
        }
    }
    return false;
}

// The state a segment is first encoded from: the one its samples show, else a run-in's.
AdpcmState ParallelEncoder::startingState(int32_t begin) const
{
    AdpcmState state;
    if (!stateShownBy(begin, state)) runIn(std::max(0, begin - ahead_), begin, state);
    return state;
}

void ParallelEncoder::makeSamples(const Segment& segment) const
{
    if (make_ && segment.end > segment.begin) (*make_)(segment.begin, segment.end - segment.begin, made_ + segment.begin);
}

void ParallelEncoder::startHelpers()
{
    helpersStarted_ = true;
    for (int k = 1; k < plan_.threads; ++k) {
        try {
            helpers_.emplace_back(&ParallelEncoder::work, this, helpers_.size());
        } catch (const std::system_error&) {
            break; // no more threads to be had: the runs are cut into fewer segments
        }
    }
}

ParallelEncoder::~ParallelEncoder()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

// Encodes a segment from the given state, and the one after it (if any) from the state its run-in
// gives, side by side, stretch by stretch, noting the states after each stretch.
void ParallelEncoder::encodeSegments(Segment* first, AdpcmState firstState, Segment* second)
{
    first->start = firstState;
    makeSamples(*first);
    if (second) makeSamples(*second);
    if (!second) {
        size_t k = 0;
        for (int32_t at = first->begin, n; at < first->end; at += n, ++k) {
            n = std::min(spacing_, first->end - at);
            block(at, n, firstState, destination_ + at / 2);
            first->noted[k] = firstState;
        }
        return;
    }
    AdpcmState secondState = startingState(second->begin);
    second->start = secondState;
    // Stretch by stretch while both have samples left; the rest of the longer one goes alone.
    size_t k = 0;
    for (int32_t a = first->begin, b = second->begin; a < first->end || b < second->end; ++k) {
        const int32_t n = std::min(spacing_, first->end - a);
        const int32_t m = std::min(spacing_, second->end - b);
        const int32_t both = std::min(n, m);
        if (wide_)
            EncodeBlockPair12(wide_ + a, destination_ + a / 2, firstState, wide_ + b, destination_ + b / 2,
                              secondState, both, plan_.variant);
        else
            EncodeBlockPair(narrow_ + a, destination_ + a / 2, firstState, narrow_ + b, destination_ + b / 2,
                            secondState, both, plan_.variant);
        block(a + both, n - both, firstState, destination_ + (a + both) / 2);
        block(b + both, m - both, secondState, destination_ + (b + both) / 2);
        if (n > 0) first->noted[k] = firstState;
        if (m > 0) second->noted[k] = secondState;
        a += n;
        b += m;
    }
}

// Encodes the segment again from the given state, until the state meets one the encoding before
// noted (from there on that encoding was right); the states noted on the way replace its own.
void ParallelEncoder::recode(Segment& segment, AdpcmState state)
{
    segment.start = state;
    size_t k = 0;
    int64_t coded = 0;
    for (int32_t at = segment.begin, n; at < segment.end; at += n, ++k) {
        n = std::min(spacing_, segment.end - at);
        block(at, n, state, destination_ + at / 2);
        coded += n;
        if (sameState(state, segment.noted[k])) break;
        segment.noted[k] = state;
    }
    recoded_ += coded;
}

// This thread's share of a round of recoding: every participants-th segment from the one given.
void ParallelEncoder::recodeShare(size_t from, size_t participants)
{
    for (size_t i = from; i < redo_.size(); i += participants) recode(segments_[redo_[i].segment], redo_[i].from);
}

void ParallelEncoder::work(size_t helper)
{
    uint64_t seen = 0;
    for (;;) {
        bool mine, recoding;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            started_.wait(lock, [&] { return stopping_ || run_ != seen; });
            if (stopping_) return;
            seen = run_;
            recoding = recoding_;
            mine = recoding ? helper + 1 < redo_.size() : 2 * (helper + 1) < static_cast<size_t>(segmentsOfRun_);
        }
        if (!mine) continue;
        if (recoding) {
            recodeShare(helper + 1, helpers_.size() + 1);
        } else {
            const size_t first = 2 * (helper + 1);
            Segment& segment = segments_[first];
            encodeSegments(&segment, startingState(segment.begin),
                           first + 1 < segments_.size() ? &segments_[first + 1] : nullptr);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        finished_.notify_one();
    }
}

void ParallelEncoder::encode(const uint8_t* source, uint8_t* destination, AdpcmState& state, int32_t count)
{
    run(source, nullptr, destination, state, count);
}

void ParallelEncoder::encode12(const uint16_t* source, uint8_t* destination, AdpcmState& state, int32_t count)
{
    run(nullptr, source, destination, state, count);
}

void ParallelEncoder::encode12(const SampleMaker& make, uint16_t* samples, uint8_t* destination, AdpcmState& state,
                               int32_t count)
{
    make_ = &make;
    made_ = samples;
    run(nullptr, samples, destination, state, count);
    make_ = nullptr;
}

void ParallelEncoder::run(const uint8_t* narrow, const uint16_t* wide, uint8_t* destination, AdpcmState& state,
                          int32_t count)
{
    const int32_t total = even(std::max(count, 0));
    recoded_ = 0;
    const int32_t minimum = std::max<int32_t>(plan_.minimumSegment, 2);
    // The helpers start with the first run long enough for them, so short files cost no threads.
    if (!helpersStarted_ && plan_.threads > 1 && total / minimum > 2) startHelpers();
    const int segments =
        static_cast<int>(std::min<int64_t>(2 * (static_cast<int64_t>(helpers_.size()) + 1), total / minimum));
    if (segments <= 1) {
        if (make_ && total > 0) (*make_)(0, total, made_);
        if (wide)
            EncodeBlock12(wide, destination, state, total, plan_.variant);
        else
            EncodeBlock(narrow, destination, state, total, plan_.variant);
        return;
    }

    // Laid out while the helpers wait, so during the run they only encode.
    segments_.resize(static_cast<size_t>(segments));
    std::vector<int32_t> bounds(static_cast<size_t>(segments) + 1);
    for (int j = 0; j <= segments; ++j) bounds[j] = even(static_cast<int32_t>(int64_t{total} * j / segments));
    // Two segments coded side by side whose starts lie a whole number of pages apart have their
    // samples and codes in the same cache sets at every step, which was measured
    // slower: the first of each pair is made half a page longer or shorter than that.
    for (int j = 1; j < segments; j += 2) {
        const int32_t length = bounds[j] - bounds[j - 1];
        if (length >= 4 * Page) bounds[j] = bounds[j - 1] + length - length % Page + Page / 2;
    }
    for (int j = 0; j < segments; ++j) {
        Segment& segment = segments_[static_cast<size_t>(j)];
        segment.begin = bounds[j];
        segment.end = bounds[j + 1];
        segment.noted.resize(static_cast<size_t>((int64_t{segment.end} - segment.begin + spacing_ - 1) / spacing_));
    }
    const int helping = (segments - 1) / 2; // helpers with a segment of this run
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        narrow_ = narrow;
        wide_ = wide;
        destination_ = destination;
        total_ = total;
        segmentsOfRun_ = segments;
        recoding_ = false;
        busy_ = helping;
        ++run_;
    }
    if (helping > 0) started_.notify_all();
    encodeSegments(&segments_[0], state, &segments_[1]);
    waitForHelpers();

    // Rounds of recoding, side by side: each segment that did not start where the one before it
    // ended is coded again from there. The first segment started from the true state, so after
    // each round one more segment is right at least; when every segment starts where the one
    // before ends, all are.
    for (;;) {
        redo_.clear();
        for (size_t j = 1; j < segments_.size(); ++j) {
            const AdpcmState& end = segments_[j - 1].noted.back();
            if (!sameState(end, segments_[j].start)) redo_.push_back({j, end});
        }
        if (redo_.empty()) break;
        const size_t participants = helpers_.size() + 1;
        const int helpingNow = static_cast<int>(std::min(helpers_.size(), redo_.size() - 1));
        if (helpingNow > 0) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                recoding_ = true;
                busy_ = helpingNow;
                ++run_;
            }
            started_.notify_all();
        }
        recodeShare(0, participants);
        waitForHelpers();
    }
    state = segments_.back().noted.back();
}

void ParallelEncoder::waitForHelpers()
{
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return busy_ == 0; });
}

} // namespace grisp
