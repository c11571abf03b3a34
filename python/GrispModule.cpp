// The Python module grisp: the conversion core's guess, decoding, coding and file conversions,
// with numpy arrays for samples. Each call gives what the command line gives for the same input,
// raises its refusals and I/O errors as grisp.Error with the command line's text, and lets other
// Python threads run while it works.
#include "BytesCoding.h"
#include "Conversions.h"
#include "HeldBytes.h"
#include "KindNames.h"
#include "ModuleArguments.h"
#include "ModuleErrors.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace grisp;
using namespace grisp::python;

namespace {

// The samples in a numpy array that owns them, without a copy.
py::array_t<int16_t> arrayOf(std::vector<int16_t>&& samples)
{
    // The unique_ptr owns the vector until the capsule exists, so an exception while the capsule
    // is being made still frees it. Moving the vector in keeps its buffer, so no sample is copied.
    auto held = std::make_unique<std::vector<int16_t>>(std::move(samples));
    py::capsule owner(held.get(), [](void* p) { delete static_cast<std::vector<int16_t>*>(p); });
    // The release has to follow the capsule's construction: done earlier, a failed capsule would
    // leak the vector, and without it both owners would delete the same one.
    std::vector<int16_t>& kept = *held.release(); // the capsule's now
    // Given a base object, pybind11 wraps the buffer instead of copying it. The array holds a
    // reference to owner, so the vector lives until the array and the views made of it are gone.
    return py::array_t<int16_t>(static_cast<py::ssize_t>(kept.size()), kept.data(), owner);
}

// Returns the word for the kind guessBytes finds. It calls raise directly rather than notice, so a
// success that carries a text gives no Python warning here, unlike in the other calls.
py::str guess(const py::object& data)
{
    // Declared outside the block below because its constructor and destructor call Python's buffer
    // functions, which need the GIL: the view is taken before the GIL is released and given back
    // after it is held again.
    const HeldBytes bytes(data);
    // The starting value is never reported for a failure, since a failed outcome raises before
    // result is read.
    VoxGuess result = VoxGuess::Adpcm;
    Result outcome;
    {
        // Inside this scope only C++ memory may be touched: no Python object is made, read or
        // released. The end of the scope takes the GIL back, also when an exception leaves it, so
        // the Python calls that follow are allowed again.
        py::gil_scoped_release free;
        outcome = guessBytes(bytes.data(), bytes.size(), result);
    }
    if (!outcome) raise(outcome);
    return guessWord(result);
}

// Takes the options first, then the bytes, so an unknown kind or variant raises ValueError before
// data is looked at. The names become the core's values through wanted, whose message lists the
// accepted words.
py::array_t<int16_t> decode(const py::object& data, const std::string& kind, const std::string& variant)
{
    // Rate and bits keep their defaults: decodeBytes sets the bits to 16 itself, and the samples
    // do not depend on the rate.
    VoxToWavOptions options;
    options.kind = wanted(decodeKind(kind), "kind", decodeKindNames());
    options.variant = wanted(decodeVariant(variant), "variant", decodeVariantNames());
    const HeldBytes bytes(data);
    std::vector<int16_t> samples;
    Result outcome;
    {
        py::gil_scoped_release free;
        outcome = decodeBytes(bytes.data(), bytes.size(), options, samples);
    }
    // Raises for a failure and warns for a success with a text. The returned message is dropped
    // because the caller gets the samples. Where Python's filters turn warnings into errors, this
    // throws and no array is returned.
    notice(outcome);
    return arrayOf(std::move(samples));
}

py::bytes encode(const py::object& samples, const std::string& kind, const std::string& variant)
{
    WavToVoxOptions options;
    options.coding = wanted(encodeKind(kind), "kind", encodeKindNames());
    options.variant = wanted(encodeVariant(variant), "variant", encodeVariantNames());
    // The local array keeps the samples alive while encodeSamples reads them through a bare
    // pointer without the GIL. samplesOf has made them contiguous, so data() and size() describe
    // the whole input.
    const py::array_t<int16_t, py::array::c_style> array = samplesOf(samples);
    std::vector<uint8_t> codes;
    Result outcome;
    {
        py::gil_scoped_release free;
        outcome = encodeSamples(array.data(), static_cast<size_t>(array.size()), options, codes);
    }
    notice(outcome);
    // Copies the codes into a new Python bytes object, so the vector can go when the function
    // returns.
    return py::bytes(reinterpret_cast<const char*>(codes.data()), codes.size());
}

// Checks every option before converting, so a bad one raises ValueError with neither file opened.
// Unlike decode, it hands notice's message back to the caller, or None when there is nothing to
// say.
py::object convertVoxToWavFile(const py::object& src, const py::object& dst, const std::string& kind, int rate,
                               const std::optional<int>& bits, const std::string& variant, int threads)
{
    VoxToWavOptions options;
    options.kind = wanted(decodeKind(kind), "kind", decodeKindNames());
    options.rate = rateOf(rate);
    // With None the field is left alone, so the core's own default for bits applies rather than a
    // number chosen here.
    if (bits) options.bits = bitsOf(*bits);
    options.variant = wanted(decodeVariant(variant), "variant", decodeVariantNames());
    options.decoderThreads = threadsOf(threads);
    // Both paths become plain strings now because pathOf calls Python's os module, which cannot be
    // done once the GIL is released below.
    const std::string vox = pathOf(src);
    const std::string wav = pathOf(dst);
    Result outcome;
    {
        py::gil_scoped_release free;
        outcome = convertVoxToWav(vox, wav, options);
    }
    return notice(outcome);
}

py::object convertWavToVoxFile(const py::object& src, const py::object& dst, const std::string& kind,
                               const std::optional<int>& rate, const std::string& variant, int threads)
{
    WavToVoxOptions options;
    options.coding = wanted(encodeKind(kind), "kind", encodeKindNames());
    // None leaves the core's default, which is not the same as passing 8000: a 6000 per second
    // file keeps its rate by default, but would be resampled if 8000 were asked for.
    if (rate) options.rate = rateOf(*rate);
    options.variant = wanted(encodeVariant(variant), "variant", encodeVariantNames());
    options.encoderThreads = threadsOf(threads);
    const std::string wav = pathOf(src);
    const std::string vox = pathOf(dst);
    Result outcome;
    {
        py::gil_scoped_release free;
        outcome = convertWavToVox(wav, vox, options);
    }
    return notice(outcome);
}

} // namespace

PYBIND11_MODULE(grisp, module)
{
    module.doc() =
        "Headerless telephony voice files (Dialogic VOX ADPCM, 8-bit PCM, mu-law, A-law, 16-bit\n"
        "linear, GSM 06.10) as numpy arrays.\n\n"
        "The same conversion core as the grisp command line: decode() gives the samples\n"
        "'grisp vox2wav -b 16' writes, encode() the bytes 'grisp wav2vox' writes, guess() the word\n"
        "'grisp classify' prints, and the convert_* functions convert files as the command line\n"
        "does, replacing a target only with a whole new file. Refusals and I/O errors raise\n"
        "grisp.Error with the command line's text; a notice it would print (a WAV resampled, data\n"
        "that end early) is a grisp.Warning. Every call lets other Python threads run while it works.";
    module.attr("__version__") = GRISP_VERSION;

    // Comes before the functions are defined because raise and notice use the exception types it
    // creates; called without them, they would work with null types.
    addErrorTypes(module);

    // What the functions take, for a caller that checks its own options first.
    module.attr("DECODE_KINDS") = py::tuple(py::cast(decodeKindNames()));
    module.attr("ENCODE_KINDS") = py::tuple(py::cast(encodeKindNames()));
    module.attr("DECODE_VARIANTS") = py::tuple(py::cast(decodeVariantNames()));
    module.attr("ENCODE_VARIANTS") = py::tuple(py::cast(encodeVariantNames()));
    // A Python range leaves out its end, so one is added: range(1000, 48001) contains 48000, the
    // highest rate that rateOf accepts.
    module.attr("RATES") = py::module_::import("builtins").attr("range")(LeastRate, MostRate + 1);

    using namespace py::literals;
    module.def("guess", &guess, "data"_a,
               "What 'grisp classify' prints for a file holding data (bytes, bytearray, memoryview\n"
               "or a uint8 array): 'ADPCM', 'PCM', 'ULAW', 'ALAW', 'SLN', 'GSM', 'RIFF' (a WAV file) or\n"
               "'UNKNOWN' (no voice file of a known kind).");
    // The docstring is a temporary std::string, and its c_str() is valid only until this statement
    // ends. That is enough, as pybind11 makes its own copy of the text while it registers the
    // function.
    module.def("decode", &decode, "data"_a, "kind"_a = "auto", "variant"_a = "dialogic",
               ("The samples 'grisp vox2wav -b 16 -m KIND --variant VARIANT' writes for a file holding\n"
                "data (ADPCM as the decoder's 12 bits times 16, PCM as (byte - 128) * 256, the other\n"
                "codings as their 16-bit samples). kind: " + spelled(decodeKindNames()) + "\n"
                "(the guess, vox2wav's default); variant: the ADPCM reconstruction, " +
                spelled(decodeVariantNames()) + ".\nData the command line refuses raise grisp.InputError "
                "with its text.").c_str());
    module.def("encode", &encode, "samples"_a, "kind"_a = "adpcm", "variant"_a = "dialogic",
               ("The bytes 'grisp wav2vox -e KIND --variant VARIANT' writes for a 16-bit mono WAV of\n"
                "samples (a 1-D array of int16, or of integers that fit 16 bits; floats are refused)\n"
                "at a VOX rate, so nothing is resampled. kind: " + spelled(encodeKindNames()) + "\n"
                "(pcm: 8-bit PCM VOX); variant: the ADPCM reconstruction the codes are made for, " +
                spelled(encodeVariantNames()) + ".\nAn odd number of ADPCM samples keeps its last one, as "
                "wav2vox does.").c_str());
    // The arguments after kw_only can be passed by name only, so a call cannot mix up neighbouring
    // numbers such as rate and bits. The defaults here are the ones used: the C++ function has
    // none.
    module.def("convert_vox_to_wav", &convertVoxToWavFile, "src"_a, "dst"_a, py::kw_only(), "kind"_a = "auto",
               "rate"_a = 8000, "bits"_a = py::none(), "variant"_a = "dialogic", "threads"_a = 0,
               "'grisp vox2wav -m KIND -r RATE [-b BITS] --variant VARIANT SRC DST': writes the file src\n"
               "to dst as a mono WAV file; bits None is the coding's own (8 for adpcm and pcm, else 16).\n"
               "A regular dst is replaced only by a whole new file (made beside it and renamed over it);\n"
               "'-' is standard input or output. src and dst are str, bytes or os.PathLike. threads: how\n"
               "many threads decode a long file (0: one per processor the process may use; 1 where\n"
               "processes share the machine). Returns the notice the command line would print (also\n"
               "given as a grisp.Warning), or None.");
    module.def("convert_wav_to_vox", &convertWavToVoxFile, "src"_a, "dst"_a, py::kw_only(), "kind"_a = "adpcm",
               "rate"_a = py::none(), "variant"_a = "dialogic", "threads"_a = 0,
               "'grisp wav2vox -e KIND [-r RATE] --variant VARIANT SRC DST': writes the WAV file src to\n"
               "dst in that coding. rate None keeps 6000 and 8000 and resamples other rates to 8000,\n"
               "returning (and warning) 'SRC: resampled from R to 8000 per second'; a rate resamples to\n"
               "it. A regular dst is replaced only by a whole new file; '-' is standard input or output.\n"
               "threads: how many threads code a long file (0: one per processor the process may use).\n"
               "Returns the notice the command line would print, or None.");
}
