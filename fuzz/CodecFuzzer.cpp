// Fuzz target for the ADPCM codec: arbitrary bytes, decoded and encoded in arbitrary block splits
// from an arbitrary starting state, with the table-driven production codec checked against the
// plain reference after every block.
//
// Input layout: byte 0 picks the step index, bytes 1-2 the starting predictor (a little outside
// 0..4095 too, as the encoder's predictor runs), byte 3 the number of block sizes (1..8), then
// two bytes per block size (-2..4097; a count of zero or less must produce nothing). The rest is
// the data, coded in blocks of those sizes in turn. Every block is copied into a buffer of exactly
// its size and written into one of exactly the promised size, so AddressSanitizer sees any access
// beyond either.
#include "Adpcm.h"
#include "AdpcmReference.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t MinStartPredictor = -320;
constexpr int32_t MaxStartPredictor = 4420;
// The encoder's predictor may pass the value it aims at by at most an eighth of the largest step.
constexpr int32_t Overshoot = 1552 / 8;

struct Plan {
    AdpcmState start;
    std::vector<int32_t> blocks;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

bool parse(const uint8_t* data, size_t size, Plan& plan)
{
    if (size < 4) return false;
    plan.start.stepIndex = data[0] % 49;
    plan.start.predictor =
        MinStartPredictor + (data[1] | data[2] << 8) % (MaxStartPredictor - MinStartPredictor + 1);
    const size_t count = 1 + data[3] % 8;
    if (size < 4 + 2 * count) return false;
    for (size_t k = 0; k < count; ++k)
        plan.blocks.push_back((data[4 + 2 * k] | data[5 + 2 * k] << 8) % 4100 - 2);
    plan.data = data + 4 + 2 * count;
    plan.size = size - 4 - 2 * count;
    return true;
}

// Walks the data in the plan's blocks; a block of zero or less consumes nothing. When a whole round
// of block sizes has consumed nothing, the rest goes in one block so the walk always ends.
template <typename Step>
void walk(const Plan& plan, Step step)
{
    size_t at = 0;
    size_t idle = 0;
    for (size_t k = 0; at < plan.size; ++k) {
        int32_t count = plan.blocks[k % plan.blocks.size()];
        if (count <= 0 && ++idle > plan.blocks.size()) count = static_cast<int32_t>(plan.size - at);
        if (count > 0) {
            idle = 0;
            count = static_cast<int32_t>(std::min<size_t>(count, plan.size - at));
        }
        step(at, count);
        at += std::max(count, 0);
    }
}

bool operator==(const AdpcmState& a, const AdpcmState& b)
{
    return a.predictor == b.predictor && a.stepIndex == b.stepIndex;
}

void checkDecoder(const Plan& plan)
{
    // The whole stream in one call: coding in blocks must not change a byte.
    Bytes whole(2 * plan.size);
    AdpcmState wholeState = plan.start;
    reference::DecodeBlock(plan.data, whole.data(), wholeState, static_cast<int32_t>(plan.size));

    AdpcmState fast = plan.start;
    AdpcmState plain = plan.start;
    walk(plan, [&](size_t at, int32_t count) {
        const size_t n = std::max(count, 0);
        const Bytes source(plan.data + at, plan.data + at + n);
        Bytes a(2 * n), b(2 * n);
        const AdpcmState before = fast;
        DecodeBlock(source.data(), a.data(), fast, count);
        reference::DecodeBlock(source.data(), b.data(), plain, count);
        FUZZ_CHECK(a == b);
        FUZZ_CHECK(fast == plain);
        FUZZ_CHECK(std::equal(a.begin(), a.end(), whole.begin() + 2 * at));
        FUZZ_CHECK(fast.stepIndex >= 0 && fast.stepIndex <= 48);
        if (n == 0) {
            FUZZ_CHECK(fast == before);
        } else {
            FUZZ_CHECK(fast.predictor >= 0 && fast.predictor <= 4095);
            FUZZ_CHECK(a.back() == fast.predictor / 16);
        }
    });
    if (plan.size > 0) FUZZ_CHECK(fast == wholeState);
}

void checkEncoder(const Plan& plan)
{
    const int32_t low = std::min(plan.start.predictor, -Overshoot);
    const int32_t high = std::max(plan.start.predictor, 4095 + Overshoot);
    AdpcmState fast = plan.start;
    AdpcmState plain = plan.start;
    walk(plan, [&](size_t at, int32_t count) {
        const size_t n = std::max(count, 0);
        const Bytes source(plan.data + at, plan.data + at + n);
        Bytes a(n / 2), b(n / 2);
        const AdpcmState before = fast;
        EncodeBlock(source.data(), a.data(), fast, count);
        reference::EncodeBlock(source.data(), b.data(), plain, count);
        FUZZ_CHECK(a == b);
        FUZZ_CHECK(fast == plain);
        FUZZ_CHECK(fast.stepIndex >= 0 && fast.stepIndex <= 48);
        FUZZ_CHECK(fast.predictor >= low && fast.predictor <= high);
        if (n < 2) FUZZ_CHECK(fast == before);
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Plan plan;
    if (!parse(data, size, plan)) return 0;
    checkDecoder(plan);
    checkEncoder(plan);
    return 0;
}
