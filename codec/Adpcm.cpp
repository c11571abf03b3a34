// Table-driven codec. Every table is built at compile time from the step and index tables and
// follows the code-at-a-time arithmetic exactly (see AdpcmReference.cpp for that plain form):
//
// - The decoder looks up a whole byte at once: for each step index and byte, the differences of
//   both codes, the range the second clamp leaves, and the step index after both codes.
// - The encoder keeps, for each step index, the seven thresholds that split |x - predictor| into
//   the three magnitude bits, with each code's reconstructed difference and following step index.
//
// Both loops are bound by their loop-carried chains (predictor and step index), so the tables are
// laid out to keep those chains short; the comments at each table say how.
#include "Adpcm.h"

#include <algorithm>
#include <array>

constexpr uint16_t StepTable[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,   66,   73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,  371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

constexpr int32_t IndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

namespace {

constexpr int kSteps = 49;

constexpr int32_t clampIndex(int32_t index)
{
    return index < 0 ? 0 : (index > 48 ? 48 : index);
}

// The unsigned difference that a code's three magnitude bits stand for at step size s.
constexpr int32_t magnitude(int code, int32_t s)
{
    int32_t d = s / 8;
    if (code & 1) d += s / 4;
    if (code & 2) d += s / 2;
    if (code & 4) d += s;
    return d;
}

constexpr int32_t signedDifference(int code, int32_t s)
{
    int32_t d = magnitude(code, s);
    return (code & 8) ? -d : d;
}

// --- decoder -------------------------------------------------------------------------------
//
// "Add d, then clamp to 0..4095" twice in a row is again one "add, then clamp", only to a
// narrower range: clamp(clamp(p + d1) + d2) = clamp(p + d1 + d2, max(d2, 0), 4095 + min(d2, 0)).
// So the predictor after a whole byte costs one add and two clamps on the loop's critical path,
// and the sample between the two codes is looked up beside it.

struct BytePair {
    int16_t high;    // difference of the byte's high-nibble code
    int16_t sum;     // both differences together
    int16_t lowest;  // the range the predictor is clamped to after both codes
    int16_t highest;
};

// Both indexed by step index * 256 + byte. The step index is carried as that row offset, so a
// byte costs one add to find its entries, and a stream near one step size touches only 2 KiB.
struct DecodeTables {
    BytePair pairs[kSteps * 256];
    uint16_t nextRow[kSteps * 256]; // 256 * the step index after both codes
};

constexpr DecodeTables makeDecodeTables()
{
    DecodeTables t{};
    for (int index = 0; index < kSteps; ++index) {
        for (int byte = 0; byte < 256; ++byte) {
            const int high = byte >> 4;
            const int low = byte & 15;
            const int32_t middle = clampIndex(index + IndexTable[high & 7]);
            const int32_t d1 = signedDifference(high, StepTable[index]);
            const int32_t d2 = signedDifference(low, StepTable[middle]);
            const int at = index * 256 + byte;
            t.pairs[at].high = static_cast<int16_t>(d1);
            t.pairs[at].sum = static_cast<int16_t>(d1 + d2);
            t.pairs[at].lowest = static_cast<int16_t>(d2 > 0 ? d2 : 0);
            t.pairs[at].highest = static_cast<int16_t>(d2 < 0 ? 4095 + d2 : 4095);
            t.nextRow[at] = static_cast<uint16_t>(256 * clampIndex(middle + IndexTable[low & 7]));
        }
    }
    return t;
}

constexpr DecodeTables kDecode = makeDecodeTables();

// Output sample of an unclamped predictor v = p + d (p in 0..4095, |d| <= 2910) at [v + kSampleOffset].
constexpr int kSampleOffset = 4096;

constexpr std::array<uint8_t, 3 * 4096> makeSampleTable()
{
    std::array<uint8_t, 3 * 4096> t{};
    for (int v = -kSampleOffset; v < 2 * 4096; ++v)
        t[v + kSampleOffset] = static_cast<uint8_t>((v < 0 ? 0 : (v > 4095 ? 4095 : v)) / 16);
    return t;
}

constexpr std::array<uint8_t, 3 * 4096> kSample = makeSampleTable();

inline int32_t clampPredictor(int32_t predictor, int32_t lowest = 0, int32_t highest = 4095)
{
    return std::max(std::min(predictor, highest), lowest);
}

// --- encoder -------------------------------------------------------------------------------

struct alignas(64) EncodeRow {
    // |d| >= limit[k] sets magnitude k + 1 or more; the limits rise strictly, so the magnitude is
    // the number of limits reached, which is what the step / half / quarter subtraction yields.
    int32_t limit[7];
    int32_t pad;
    int16_t difference[16]; // reconstructed signed difference of each code
    uint16_t nextRow[8];    // byte offset in kEncode of the row after each magnitude
};

constexpr std::array<EncodeRow, kSteps> makeEncodeRows()
{
    std::array<EncodeRow, kSteps> rows{};
    for (int index = 0; index < kSteps; ++index) {
        const int32_t s = StepTable[index];
        const int32_t h = s / 2;
        const int32_t q = h / 2;
        EncodeRow& row = rows[index];
        for (int m = 1; m < 8; ++m)
            row.limit[m - 1] = ((m & 4) ? s : 0) + ((m & 2) ? h : 0) + ((m & 1) ? q : 0);
        for (int code = 0; code < 16; ++code)
            row.difference[code] = static_cast<int16_t>(signedDifference(code, s));
        for (int m = 0; m < 8; ++m)
            row.nextRow[m] = static_cast<uint16_t>(sizeof(EncodeRow) * clampIndex(index + IndexTable[m]));
    }
    return rows;
}

constexpr std::array<EncodeRow, kSteps> kEncode = makeEncodeRows();

// The encoder carries its step index as a pointer to that step's row: following nextRow is then
// a single add on the loop's critical path.
inline const EncodeRow* encodeRow(int32_t stepIndex)
{
    return &kEncode[static_cast<size_t>(stepIndex)];
}

inline int32_t stepIndexOf(const EncodeRow* row)
{
    return static_cast<int32_t>(row - kEncode.data());
}

// One code from a value already in 0..4095. The predictor is left unclamped, as the encoder's
// predictor always is; only the decoder clamps.
inline int encodeValue(int32_t x, const EncodeRow*& row, int32_t& predictor)
{
    const int32_t d = x - predictor;
    const int32_t a = d < 0 ? -d : d;
    // Counted as a tree, not a chain of adds: this sits on the loop's critical path.
    const int m = (((a >= row->limit[0]) + (a >= row->limit[1])) + ((a >= row->limit[2]) + (a >= row->limit[3]))) +
                  (((a >= row->limit[4]) + (a >= row->limit[5])) + (a >= row->limit[6]));
    const int code = m | (d < 0 ? 8 : 0);
    predictor += row->difference[code];
    row = reinterpret_cast<const EncodeRow*>(reinterpret_cast<const char*>(kEncode.data()) + row->nextRow[m]);
    return code;
}

} // namespace

void DecodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count)
{
    if (count <= 0) return;
    size_t row = static_cast<size_t>(stepIndex) * 256;
    int32_t p = predictor;
    // The first byte clamps code by code, as the caller's predictor may lie anywhere (an encoder's
    // predictor runs a little outside 0..4095). From then on it is always inside.
    {
        const BytePair pair = kDecode.pairs[row + source[0]];
        p = clampPredictor(p + pair.high);
        destination[0] = static_cast<uint8_t>(p >> 4);
        p = clampPredictor(p + (pair.sum - pair.high));
        destination[1] = static_cast<uint8_t>(p >> 4);
        row = kDecode.nextRow[row + source[0]];
    }
    for (size_t k = 1; k < static_cast<size_t>(count); ++k) {
        const size_t at = row + source[k];
        const BytePair pair = kDecode.pairs[at];
        row = kDecode.nextRow[at];
        destination[2 * k] = kSample[static_cast<size_t>(p + pair.high + kSampleOffset)];
        p = clampPredictor(p + pair.sum, pair.lowest, pair.highest);
        destination[2 * k + 1] = static_cast<uint8_t>(p >> 4);
    }
    stepIndex = static_cast<int32_t>(row / 256);
    predictor = p;
}

int EncodeSample(int32_t value, AdpcmState& state)
{
    const int32_t x = value < 0 ? 0 : (value > 4095 ? 4095 : value);
    const EncodeRow* row = encodeRow(state.stepIndex);
    const int code = encodeValue(x, row, state.predictor);
    state.stepIndex = stepIndexOf(row);
    return code;
}

void EncodeBlock(const uint8_t* source, uint8_t* destination, int32_t& stepIndex, int32_t& predictor,
                 int32_t count)
{
    const EncodeRow* row = encodeRow(stepIndex);
    int32_t p = predictor;
    // An 8-bit sample times 16 is already inside 0..4095, so no clamp is needed here.
    for (int32_t k = 0; k < count / 2; ++k) {
        const int high = encodeValue(source[2 * k] * 16, row, p);
        const int low = encodeValue(source[2 * k + 1] * 16, row, p);
        destination[k] = static_cast<uint8_t>(high << 4 | low);
    }
    stepIndex = stepIndexOf(row);
    predictor = p;
}
