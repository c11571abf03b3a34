// Fuzz target for the RIFF reader through the core's WAV to VOX: the input is written to a real
// file and converted to VOX twice, as ADPCM and as raw PCM (the raw option), each time into a fresh
// output.
//
// Checked for every input, besides the sanitizers' own checks:
// - a conversion either gives one of the input results and creates no VOX file, or succeeds and
//   creates one; both modes agree on which;
// - no I/O error comes back and no exception escapes (the input is a readable regular file);
// - the message, the number of samples and (for 8-bit mono PCM) the samples themselves are those
//   of an independent model of the reader and the conversion (WavModel);
// - the ADPCM output has one byte per two samples, an odd last one included; for 8-bit mono
//   PCM it is exactly the reference encoding of the samples, the odd last sample coded twice
//   over (its code, then the code the encoder gives it once more);
// - every file the conversion opened is closed again.
#include "Adpcm.h"
#include "AdpcmReference.h"
#include "Conversions.h"
#include "FuzzCheck.h"
#include "FuzzWorkspace.h"
#include "WavModel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

ConversionFiles& targetFiles()
{
    return conversionFiles("grisp-fuzz-wav", "in.wav", "out.vox");
}

namespace {

using grisp::Result;

struct Outcome {
    Result result;
    std::optional<std::vector<uint8_t>> vox;
};

Outcome convert(bool raw)
{
    ConversionFiles& f = targetFiles();
    f.workspace.remove("out.vox");
    grisp::WavToVoxOptions options;
    options.raw = raw;
    options.otherRatesTo = 0; // the model counts samples at the file's own rate
    Result result = grisp::convertWavToVox(f.input, f.output, options);
    return {std::move(result), f.workspace.read("out.vox")};
}

bool isInputMessage(const std::string& text)
{
    static const char* const known[] = {"This is not a WAVE file.", "WAVE has not fmt chunk",
                                        "Failed to read format chunk.", "cant find data", "no data",
                                        "Unsupported WAVE format", "The format has no channels",
                                        "The data hold no whole sample frame", "Unsupported sample rate"};
    return std::find(std::begin(known), std::end(known), text) != std::end(known);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConversionFiles& f = targetFiles();
    f.workspace.write("in.wav", data, size);
    const Outcome adpcm = convert(false);
    const Outcome raw = convert(true);

    FUZZ_CHECK(adpcm.result.kind() == raw.result.kind() && adpcm.result.text() == raw.result.text());
    FUZZ_CHECK(adpcm.result.kind() != Result::Kind::InOut);
    const WavOutcome model = modelWavToVox(data, size);
    if (!adpcm.result.ok()) {
        FUZZ_CHECK(isInputMessage(adpcm.result.text()));
        FUZZ_CHECK(adpcm.result.text() == model.message);
        FUZZ_CHECK(!adpcm.vox && !raw.vox);
    } else {
        FUZZ_CHECK(model.message.empty());
        FUZZ_CHECK(adpcm.vox && raw.vox);
        const std::vector<uint8_t>& samples = *raw.vox;
        FUZZ_CHECK(samples.size() == model.samples);
        if (model.exact) FUZZ_CHECK(samples == *model.exact);
        FUZZ_CHECK(adpcm.vox->size() == (samples.size() + 1) / 2);
        if (model.exact) {
            std::vector<uint8_t> even = samples;
            if (even.size() % 2) even.push_back(even.back());
            std::vector<uint8_t> expected(even.size() / 2);
            AdpcmState state;
            reference::EncodeBlock(even.data(), expected.data(), state, static_cast<int32_t>(even.size()));
            FUZZ_CHECK(*adpcm.vox == expected);
        }
    }
    f.workspace.checkNothingOpenNowAndThen();
    return 0;
}
