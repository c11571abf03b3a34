// The Python module grisp: the conversion core's guess, decoding, coding and file conversions,
// with numpy arrays for samples. Each call gives what the command line gives for the same input,
// raises its refusals and I/O errors as grisp.Error with the command line's text, and lets other
// Python threads run while it works.
#include "BytesCoding.h"
#include "Conversions.h"
#include "KindNames.h"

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

// The rates vox2wav and wav2vox take with -r.
constexpr int LeastRate = 1000;
constexpr int MostRate = 48000;

// The exception types, made when the module is first imported and kept for the process.
struct ErrorTypes {
    PyObject* error = nullptr;
    PyObject* input = nullptr;
    PyObject* file = nullptr;
    PyObject* warning = nullptr;
};
ErrorTypes errorTypes;

// A file name as the system gave it, back as Python's str (undecodable bytes as surrogates).
py::object fileName(const std::string& name)
{
    if (name.empty()) return py::none();
    return py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
}

// The command line's message for a result, without its "grisp: " at the front.
std::string messageOf(const Result& result)
{
    const std::string text = result.detail().empty() ? result.text() : result.text() + " (" + result.detail() + ")";
    return result.file().empty() ? text : result.file() + ": " + text;
}

// Raises a failed result as InputError (a refusal of the input) or FileError (an I/O error).
[[noreturn]] void raise(const Result& result)
{
    PyObject* type = result.kind() == Result::Kind::InOut ? errorTypes.file : errorTypes.input;
    const std::string message = messageOf(result);
    py::object error = py::reinterpret_borrow<py::object>(type)(
        py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(message.data(), message.size())));
    error.attr("text") = result.text();
    error.attr("file") = fileName(result.file());
    error.attr("detail") = result.detail().empty() ? py::object(py::none()) : py::str(result.detail());
    error.attr("code") = result.code();
    PyErr_SetObject(type, error.ptr());
    throw py::error_already_set();
}

// A successful result's notice as a grisp.Warning, and as the value the conversions return.
py::object notice(const Result& result)
{
    if (!result) raise(result);
    if (result.text().empty()) return py::none();
    const std::string message = messageOf(result);
    py::object text =
        py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(message.data(), message.size()));
    py::module_::import("warnings").attr("warn")(text, py::reinterpret_borrow<py::object>(errorTypes.warning), 1);
    return text;
}

// A path as the bytes the system takes: str (with os.fsencode's surrogates), bytes or os.PathLike.
std::string pathOf(const py::object& path)
{
    return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

template <class Value>
Value wanted(const std::optional<Value>& value, const char* what, const std::vector<std::string>& names)
{
    if (!value) throw py::value_error(std::string(what) + " wants " + spelled(names));
    return *value;
}

int32_t rateOf(int rate)
{
    if (rate < LeastRate || rate > MostRate)
        throw py::value_error("rate wants a whole number from " + std::to_string(LeastRate) + " to " +
                              std::to_string(MostRate));
    return rate;
}

// The contiguous bytes of a bytes-like object, held while the call reads them.
class HeldBytes {
public:
    explicit HeldBytes(const py::object& data)
    {
        if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
            PyErr_Clear();
            throw py::type_error("wants the file's bytes (bytes, bytearray, memoryview or a uint8 array), not " +
                                 std::string(Py_TYPE(data.ptr())->tp_name));
        }
        if (view_.itemsize != 1) {
            PyBuffer_Release(&view_);
            throw py::type_error("wants the file's bytes, not items of " + std::to_string(view_.itemsize) +
                                 " bytes (an array of samples is for encode)");
        }
    }
    ~HeldBytes() { PyBuffer_Release(&view_); }
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    const uint8_t* data() const { return static_cast<const uint8_t*>(view_.buf); }
    size_t size() const { return static_cast<size_t>(view_.len); }

private:
    Py_buffer view_{};
};

// Samples as a contiguous int16 array: int16 as they are, other integers when every one fits
// 16 bits; floats are refused rather than cut.
py::array_t<int16_t, py::array::c_style> samplesOf(const py::object& samples)
{
    py::array array = py::module_::import("numpy").attr("asarray")(samples);
    if (array.ndim() != 1) throw py::value_error("encode wants one channel: a 1-D array of samples");
    if (array.size() > 0) {
        const char kind = array.dtype().kind();
        if (kind != 'i' && kind != 'u')
            throw py::type_error("encode wants 16-bit integer samples (numpy.int16), not " +
                                 py::str(array.dtype()).cast<std::string>());
        if (!array.dtype().is(py::dtype::of<int16_t>())) {
            const auto least = array.attr("min")().cast<long long>();
            const auto most = array.attr("max")().cast<unsigned long long>();
            if (least < -32768 || most > 32767)
                throw py::value_error("encode wants 16-bit samples, -32768 to 32767");
        }
    }
    return py::array_t<int16_t, py::array::c_style | py::array::forcecast>::ensure(array);
}

// The samples in a numpy array that owns them, without a copy.
py::array_t<int16_t> arrayOf(std::vector<int16_t>&& samples)
{
    auto* held = new std::vector<int16_t>(std::move(samples));
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<int16_t>*>(p); });
    return py::array_t<int16_t>(static_cast<py::ssize_t>(held->size()), held->data(), owner);
}

py::str guess(const py::object& data)
{
    const HeldBytes bytes(data);
    VoxGuess result = VoxGuess::Adpcm;
    Result outcome;
    {
        py::gil_scoped_release free;
        outcome = guessBytes(bytes.data(), bytes.size(), result);
    }
    if (!outcome) raise(outcome);
    return guessWord(result);
}

py::array_t<int16_t> decode(const py::object& data, const std::string& kind, const std::string& variant)
{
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
    notice(outcome);
    return arrayOf(std::move(samples));
}

py::bytes encode(const py::object& samples, const std::string& kind, const std::string& variant)
{
    WavToVoxOptions options;
    options.raw = wanted(encodeRaw(kind), "kind", encodeKindNames());
    options.variant = wanted(encodeVariant(variant), "variant", encodeVariantNames());
    const py::array_t<int16_t, py::array::c_style> array = samplesOf(samples);
    std::vector<uint8_t> codes;
    Result outcome;
    {
        py::gil_scoped_release free;
        outcome = encodeSamples(array.data(), static_cast<size_t>(array.size()), options, codes);
    }
    notice(outcome);
    return py::bytes(reinterpret_cast<const char*>(codes.data()), codes.size());
}

py::object convertVoxToWavFile(const py::object& src, const py::object& dst, const std::string& kind, int rate,
                               int bits, const std::string& variant)
{
    VoxToWavOptions options;
    options.kind = wanted(decodeKind(kind), "kind", decodeKindNames());
    options.rate = rateOf(rate);
    if (bits != 8 && bits != 16) throw py::value_error("bits wants 8 or 16");
    options.bits = bits;
    options.variant = wanted(decodeVariant(variant), "variant", decodeVariantNames());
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
                               const std::optional<int>& rate, const std::string& variant)
{
    WavToVoxOptions options;
    options.raw = wanted(encodeRaw(kind), "kind", encodeKindNames());
    if (rate) options.rate = rateOf(*rate);
    options.variant = wanted(encodeVariant(variant), "variant", encodeVariantNames());
    const std::string wav = pathOf(src);
    const std::string vox = pathOf(dst);
    Result outcome;
    {
        py::gil_scoped_release free;
        outcome = convertWavToVox(wav, vox, options);
    }
    return notice(outcome);
}

PyObject* newType(const char* name, const char* doc, PyObject* base)
{
    PyObject* type = PyErr_NewExceptionWithDoc(name, doc, base, nullptr);
    if (!type) throw py::error_already_set();
    return type;
}

} // namespace

PYBIND11_MODULE(grisp, module)
{
    module.doc() =
        "Headerless telephony voice files (Dialogic VOX ADPCM, 8-bit PCM VOX) as numpy arrays.\n\n"
        "The same conversion core as the grisp command line: decode() gives the samples\n"
        "'grisp vox2wav -b 16' writes, encode() the bytes 'grisp wav2vox' writes, guess() the word\n"
        "'grisp classify' prints, and the convert_* functions convert files as the command line\n"
        "does, replacing a target only with a whole new file. Refusals and I/O errors raise\n"
        "grisp.Error with the command line's text; a notice it would print (a WAV resampled, data\n"
        "that end early) is a grisp.Warning. Every call lets other Python threads run while it works.";
    module.attr("__version__") = GRISP_VERSION;

    errorTypes.error = newType("grisp.Error",
                               "A conversion or guess that failed. str() is the command line's message\n"
                               "without 'grisp: ' ('FILE: TEXT'); .text is the text alone, .file the file it\n"
                               "is about (None for data given in memory), .detail the system's reason where\n"
                               "there is one (else None), .code the I/O error's number (else 0).",
                               PyExc_Exception);
    errorTypes.input = newType("grisp.InputError",
                               "The input was refused: not a file of the kind asked for, a WAV format not\n"
                               "taken or a WAV file that could not be opened, an output that is the input ...",
                               errorTypes.error);
    errorTypes.file = newType("grisp.FileError",
                              "A file could not be opened, read or written: 'File not found', 'Disk full' ...",
                              errorTypes.error);
    errorTypes.warning = newType("grisp.Warning",
                                 "A conversion that succeeded with something to say, as the command line\n"
                                 "prints it: a WAV resampled, data that end early.",
                                 PyExc_UserWarning);
    module.attr("Error") = py::reinterpret_borrow<py::object>(errorTypes.error);
    module.attr("InputError") = py::reinterpret_borrow<py::object>(errorTypes.input);
    module.attr("FileError") = py::reinterpret_borrow<py::object>(errorTypes.file);
    module.attr("Warning") = py::reinterpret_borrow<py::object>(errorTypes.warning);

    // What the functions take, for a caller that checks its own options first.
    module.attr("DECODE_KINDS") = py::tuple(py::cast(decodeKindNames()));
    module.attr("ENCODE_KINDS") = py::tuple(py::cast(encodeKindNames()));
    module.attr("DECODE_VARIANTS") = py::tuple(py::cast(decodeVariantNames()));
    module.attr("ENCODE_VARIANTS") = py::tuple(py::cast(encodeVariantNames()));
    module.attr("RATES") = py::module_::import("builtins").attr("range")(LeastRate, MostRate + 1);

    using namespace py::literals;
    module.def("guess", &guess, "data"_a,
               "guess(data) -> str\n\n"
               "What 'grisp classify' prints for a file holding data (bytes, bytearray, memoryview\n"
               "or a uint8 array): 'ADPCM', 'PCM' or 'RIFF'.");
    module.def("decode", &decode, "data"_a, "kind"_a = "auto", "variant"_a = "dialogic",
               ("decode(data, kind='auto', variant='dialogic') -> numpy.ndarray[int16]\n\n"
                "The samples 'grisp vox2wav -b 16 -m KIND --variant VARIANT' writes for a VOX file\n"
                "holding data: ADPCM as the decoder's 12 bits times 16, PCM as (byte - 128) * 256.\n"
                "kind: " + spelled(decodeKindNames()) + " (the guess, as vox2wav's default); variant: the ADPCM\n"
                "reconstruction, " + spelled(decodeVariantNames()) + ". Data the guess takes for a WAV file\n"
                "raise grisp.InputError.").c_str());
    module.def("encode", &encode, "samples"_a, "kind"_a = "adpcm", "variant"_a = "dialogic",
               ("encode(samples, kind='adpcm', variant='dialogic') -> bytes\n\n"
                "The bytes 'grisp wav2vox' writes for a 16-bit mono WAV of samples (a 1-D array of\n"
                "int16, or integers that fit 16 bits; floats are refused) at a VOX rate, so nothing is\n"
                "resampled. kind: " + spelled(encodeKindNames()) + " (8-bit PCM VOX); variant: the ADPCM\n"
                "reconstruction the codes are made for, " + spelled(encodeVariantNames()) + ". An odd number of\n"
                "samples keeps its last one, as wav2vox does.").c_str());
    module.def("convert_vox_to_wav", &convertVoxToWavFile, "src"_a, "dst"_a, py::kw_only(), "kind"_a = "auto",
               "rate"_a = 8000, "bits"_a = 8, "variant"_a = "dialogic",
               "convert_vox_to_wav(src, dst, *, kind='auto', rate=8000, bits=8, variant='dialogic')\n\n"
               "'grisp vox2wav -m KIND -r RATE -b BITS --variant VARIANT SRC DST': writes the VOX file\n"
               "src to dst as a mono WAV file. A regular dst is replaced only by a whole new file (made\n"
               "beside it and renamed over it); '-' is standard input or output. src and dst are str,\n"
               "bytes or os.PathLike. Returns the notice the command line would print, also given as\n"
               "a grisp.Warning, or None.");
    module.def("convert_wav_to_vox", &convertWavToVoxFile, "src"_a, "dst"_a, py::kw_only(), "kind"_a = "adpcm",
               "rate"_a = py::none(), "variant"_a = "dialogic",
               "convert_wav_to_vox(src, dst, *, kind='adpcm', rate=None, variant='dialogic')\n\n"
               "'grisp wav2vox [-r RATE] --variant VARIANT SRC DST': writes the WAV file src to dst as\n"
               "VOX (kind 'pcm': 8-bit PCM VOX). rate None keeps 6000 and 8000 and resamples other\n"
               "rates to 8000, returning (and warning) 'resampled from R to 8000 per second'; a rate\n"
               "resamples to it. A regular dst is replaced only by a whole new file; '-' is standard\n"
               "input or output. Returns the notice the command line would print, or None.");
}
