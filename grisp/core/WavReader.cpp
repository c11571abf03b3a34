#include "WavReader.h"

#include "Conversions.h"
#include "LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

namespace grisp {

namespace wav {

namespace {

const uint8_t Placeholder[HeaderSize] = {
    'R', 'I', 'F', 'F', 0xDB, 0xFF, 0xFF, 0xFF, // RIFF size 0xFFFFFFDB
    'W', 'A', 'V', 'E',
    'f', 'm', 't', ' ', 16, 0, 0, 0,            // format size
    1, 0,                                       // PCM
    1, 0,                                       // channels
    0x70, 0x17, 0, 0,                           // samples per second: 6000
    0x70, 0x17, 0, 0,                           // bytes per second: 6000
    1, 0,                                       // block alignment
    8, 0,                                       // bits per sample
    'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF, // data size 0xFFFFFFFF
};

} // namespace

void makeHeader(uint8_t* header, int32_t rate, std::optional<uint64_t> dataBytes, int bits)
{
    std::copy(std::begin(Placeholder), std::end(Placeholder), header);
    // One channel: a sample frame is one sample, of one byte or two.
    const uint32_t frame = bits == 16 ? 2 : 1;
    platform::put32(header + SampleRateOffset, static_cast<uint32_t>(rate));
    platform::put32(header + ByteRateOffset, frame * static_cast<uint32_t>(rate));
    header[BlockAlignOffset] = static_cast<uint8_t>(frame);
    header[BitsOffset] = static_cast<uint8_t>(8 * frame);
    if (!dataBytes) return;
    // The conversion refuses data beyond what the 32-bit fields hold.
    platform::put32(header + RiffSizeOffset, static_cast<uint32_t>(*dataBytes + RiffSizeOverData));
    platform::put32(header + DataSizeOffset, static_cast<uint32_t>(*dataBytes));
}

void makeRf64Header(uint8_t* header, int32_t rate, uint64_t dataBytes, int bits)
{
    constexpr int Ds64Size = Rf64HeaderSize - HeaderSize; // its id, its size and its 28 bytes
    const auto put64 = [](uint8_t* p, uint64_t value) {
        platform::put32(p, static_cast<uint32_t>(value));
        platform::put32(p + 4, static_cast<uint32_t>(value >> 32));
    };
    uint8_t plain[HeaderSize];
    makeHeader(plain, rate, std::nullopt, bits);
    std::copy(plain, plain + 12, header);
    std::copy_n("RF64", 4, header);
    platform::put32(header + 4, 0xFFFFFFFFu);
    uint8_t* ds64 = header + 12;
    std::copy_n("ds64", 4, ds64);
    platform::put32(ds64 + 4, Ds64Size - 8);
    put64(ds64 + 8, dataBytes + Rf64HeaderSize - 8); // the form's size
    put64(ds64 + 16, dataBytes);                      // the data chunk's size
    put64(ds64 + 24, dataBytes / (bits == 16 ? 2 : 1)); // samples of the one channel
    platform::put32(ds64 + 32, 0);                    // no table of other chunks' sizes
    std::copy(plain + 12, plain + HeaderSize, header + 12 + Ds64Size);
    platform::put32(header + Rf64HeaderSize - 4, 0xFFFFFFFFu);
}

} // namespace wav

namespace {

// The format chunk's fields that say what it is, for a message about one that is not taken.
std::string describeFormat(const uint8_t* chunk, int size)
{
    if (size < 16) return "format chunk of " + std::to_string(size) + " bytes";
    uint16_t tag = platform::get16(chunk);
    if (tag == 0xFFFE && size >= 26) tag = platform::get16(chunk + 24); // the extensible format's subformat
    char text[64];
    std::snprintf(text, sizeof text, "format tag 0x%04X, %u bits", tag, unsigned{platform::get16(chunk + 14)});
    return text;
}

} // namespace

Result WavReader::openFile(const std::string& path)
{
    try {
        ByteFile file = path == StandardStream ? ByteFile::standardInput()
                                               : ByteFile::openExisting(path, ByteFile::Access::ReadOnly);
        const ByteFile::Status status = file.status();
        // A folder opens for reading but holds no bytes to read.
        if (status.folder) throw ByteFile::errorFor(EISDIR, path);
        // A regular file can also be read by position through the same open file, once it stands
        // at its start (standard input may stand elsewhere, where positions would not be the
        // reader's).
        if (status.regularSize >= 0 && (path != StandardStream || file.position() == 0)) {
            positional_ = file.descriptor();
            fileSize_ = status.regularSize;
        }
        riff_.open(std::move(file), status);
    } catch (const EInOutError& error) {
        Result failed = Result::input("Could not open", path);
        if (error.systemError() != 0) return std::move(failed).withDetail(std::strerror(error.systemError()));
        return failed;
    }
    return Result::success();
}

// Walks the chunks at the top level of the form and takes the format and data chunks in either
// order.
Result WavReader::findChunks(const std::string& path, uint8_t (&format)[40], int& formatSize,
                             std::optional<platform::RiffChunk>& data)
{
    using platform::fourCC;
    platform::RiffChunk chunk;
    while (riff_.nextChunk(chunk)) {
        if (chunk.id == fourCC("fmt ")) {
            formatSize = static_cast<int>(std::min<uint64_t>(chunk.size, sizeof format));
            if (riff_.read(format, formatSize) != formatSize) return Result::input("Failed to read format chunk.", path);
            if (data) break;
        } else if (chunk.id == fourCC("data")) {
            data = chunk;
            // A data size of 0 is a recorder that streamed: the samples follow to the end.
            if (chunk.size == 0) data->openEnded = true;
            if (formatSize >= 0 || data->openEnded) break;
            // The format comes after the data: a pipe holds the data on the way to it.
            riff_.hold(chunk.dataOffset);
        }
        riff_.skip(chunk);
    }
    return Result::success();
}

Result WavReader::open(const std::string& path)
{
    declaredEnd_ = -1;
    close();
    if (Result opened = openFile(path); !opened) return opened;
    return walk(path);
}

Result WavReader::open(const std::string& path, ByteFile file, std::vector<uint8_t> alreadyRead)
{
    declaredEnd_ = -1;
    close();
    const ByteFile::Status status = file.status();
    // Positions are the file's own where it started at its beginning.
    if (status.regularSize >= 0 && file.position() == static_cast<int64_t>(alreadyRead.size())) {
        positional_ = file.descriptor();
        fileSize_ = status.regularSize;
    }
    riff_.open(std::move(file), status, std::move(alreadyRead));
    return walk(path);
}

// Walks the open file's chunks to its format and into its data.
Result WavReader::walk(const std::string& path)
{
    platform::RiffForm form;
    if (!riff_.readForm(form, platform::fourCC("WAVE"))) return Result::input("This is not a WAVE file.", path);

    uint8_t format[40] = {};
    int formatSize = -1;
    std::optional<platform::RiffChunk> data;
    if (Result found = findChunks(path, format, formatSize, data); !found) return found;
    if (formatSize < 0) {
        if (riff_.holdExceeded())
            return Result::input("The format chunk comes after more data than a pipe can hold", path)
                .withDetail(std::to_string(platform::RiffReader::HoldLimit / (1024 * 1024))
                            + " MiB; the file itself converts");
        return Result::input("WAVE has not fmt chunk", path);
    }
    if (!data) return Result::input("cant find data", path);
    if (formatSize >= 4 && platform::get16(format + 2) == 0) return Result::input("The format has no channels", path);
    const std::optional<SampleFormat> sampleFormat = SampleFormat::fromFormatChunk(format, formatSize);
    if (!sampleFormat)
        return Result::input("Unsupported WAVE format", path).withDetail(describeFormat(format, formatSize));
    format_ = *sampleFormat;
    const auto frame = static_cast<uint64_t>(format_.frameBytes());
    if (!data->openEnded && data->size > 0 && data->size < frame)
        return Result::input("The data hold no whole sample frame", path)
            .withDetail(std::to_string(data->size) + " bytes, frames of " + std::to_string(frame));
    riff_.enter(*data);
    // Data that do not hold one whole frame, whatever size their header declares (a header
    // written before the samples that never came), give no sample: refused before anything is
    // written. A pipe keeps what was read to look, and the reads start again at the data.
    riff_.hold(data->dataOffset);
    std::vector<uint8_t> probe(frame);
    const int held = riff_.read(probe.data(), static_cast<int>(frame));
    riff_.enter(*data);
    riff_.release();
    // A data size of 0 with nothing after it is an empty data chunk.
    if (held == 0 && data->size == 0) return Result::input("no data", path);
    if (static_cast<uint64_t>(held) < frame)
        return Result::input("The data hold no whole sample frame", path)
            .withDetail(std::to_string(held) + " bytes, frames of " + std::to_string(frame));
    if (!data->openEnded) {
        declaredEnd_ = data->dataEnd();
        declaredSize_ = data->size;
        dataOffset_ = data->dataOffset;
    }
    return Result::success();
}
void WavReader::close()
{
    positional_ = -1;
    fileSize_ = -1;
    riff_.close();
}

int64_t WavReader::bytesAvailable() const
{
    const int64_t end = std::min<int64_t>(declaredEnd_ >= 0 ? declaredEnd_ : INT64_MAX, fileSize_);
    return std::max<int64_t>(0, end - riff_.position());
}

void WavReader::lookAtSize()
{
    struct stat st {};
    if (::fstat(positional_, &st) != 0) throw ByteFile::errorFor(errno);
    fileSize_ = static_cast<int64_t>(st.st_size);
}

int WavReader::readAt(int64_t at, void* data, int count) const
{
    if (declaredEnd_ >= 0) count = static_cast<int>(std::clamp<int64_t>(declaredEnd_ - at, 0, count));
    auto* out = static_cast<char*>(data);
    int total = 0;
    while (total < count) {
        const ssize_t n = ::pread(positional_, out + total, static_cast<size_t>(count - total), at + total);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ByteFile::errorFor(errno);
        }
        if (n == 0) break;
        total += static_cast<int>(n);
    }
    ByteFile::countRead(static_cast<uint64_t>(total));
    return total;
}

uint64_t WavReader::missingBytes() const
{
    if (declaredEnd_ < 0) return 0;
    // Counted from the declared size, not the end offset: an RF64 size may be beyond any file,
    // up to 2^64 - 1.
    const auto taken = static_cast<uint64_t>(std::max<int64_t>(0, riff_.position() - dataOffset_));
    return declaredSize_ > taken ? declaredSize_ - taken : 0;
}

} // namespace grisp
