// Fuzz target for the RIFF reader through WavToVox: the input is written to a real file and
// converted to VOX twice, as ADPCM and as raw PCM (StoreRawPcm), each time into a fresh output.
//
// Checked for every input, besides the sanitizers' own checks:
// - a conversion either shows exactly one of the input messages and creates no VOX file, or shows
//   none and creates one; both modes agree on which;
// - no exception escapes (the input is a readable regular file, so there is no I/O error to give);
// - the message, the number of samples and (for 8-bit mono PCM) the samples themselves are those
//   of an independent model of the reader and the conversion (WavModel);
// - the ADPCM output is exactly the reference encoding of the raw output: the same sample
//   stream, one byte per two samples, the odd last sample dropped;
// - every file the conversion opened is closed again.
#include "Adpcm.h"
#include "AdpcmReference.h"
#include "Dialogs.h"
#include "FuzzCheck.h"
#include "FuzzWorkspace.h"
#include "TGrisper.h"
#include "UnitBuffers.h"
#include "WavModel.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct Context {
    FuzzWorkspace workspace{"grisp-fuzz-wav"};
    platform::MessageRecorder messages;
    TGrisper grisper;
    QString input = QString::fromStdString(workspace.path("in.wav").string());
    QString output = QString::fromStdString(workspace.path("out.vox").string());
    long runs = 0;
};

Context& context()
{
    static Context c;
    return c;
}

struct Outcome {
    QStringList messages;
    std::optional<std::vector<uint8_t>> vox;
};

Outcome convert(Context& c, bool raw)
{
    c.workspace.remove("out.vox");
    grisp::StoreRawPcm = raw;
    c.grisper.WavToVox(c.input, c.output);
    grisp::StoreRawPcm = false;
    return {std::exchange(c.messages.messages, {}), c.workspace.read("out.vox")};
}

bool isInputMessage(const QString& text)
{
    static const QStringList known = {"This is not a WAVE file.", "WAVE has not fmt chunk",
                                      "Failed to read format chunk.", "cant find data", "no data",
                                      "Unsupported WAVE format"};
    return known.contains(text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    context();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Context& c = context();
    c.workspace.write("in.wav", data, size);
    const Outcome adpcm = convert(c, false);
    const Outcome raw = convert(c, true);

    FUZZ_CHECK(adpcm.messages == raw.messages);
    FUZZ_CHECK(adpcm.messages.size() <= 1);
    const WavOutcome model = modelWavToVox(data, size);
    if (!adpcm.messages.isEmpty()) {
        FUZZ_CHECK(isInputMessage(adpcm.messages.front()));
        FUZZ_CHECK(adpcm.messages.front().toStdString() == model.message);
        FUZZ_CHECK(!adpcm.vox && !raw.vox);
    } else {
        FUZZ_CHECK(model.message.empty());
        FUZZ_CHECK(adpcm.vox && raw.vox);
        const std::vector<uint8_t>& samples = *raw.vox;
        FUZZ_CHECK(samples.size() == model.samples);
        if (model.exact) FUZZ_CHECK(samples == *model.exact);
        std::vector<uint8_t> expected(samples.size() / 2);
        AdpcmState state;
        reference::EncodeBlock(samples.data(), expected.data(), state, static_cast<int32_t>(samples.size()));
        FUZZ_CHECK(*adpcm.vox == expected);
    }

    // Looking at the open descriptors costs a directory read, so only now and then; a file left
    // open by one conversion shows whenever it is looked for.
    if (++c.runs % 64 == 0) FUZZ_CHECK(c.workspace.openFiles() == 0);
    return 0;
}
