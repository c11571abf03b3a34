// The container side of WAV files: the header VOX to WAV writes, and the walk of a WAV file read
// by WAV to VOX (the RIFF WAVE form, its format chunk, its data chunk).
#pragma once

#include "Result.h"
#include "RiffReader.h"
#include "SampleConverter.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grisp {

namespace wav {

// The 44-byte header of an 8- or 16-bit mono PCM file: byte offsets of the fields a conversion sets.
constexpr int RiffSizeOffset = 4;
constexpr int SampleRateOffset = 24;
constexpr int ByteRateOffset = 28;
constexpr int BlockAlignOffset = 32;
constexpr int BitsOffset = 34;
constexpr int DataSizeOffset = 40;
constexpr int HeaderSize = 44;
// The RIFF size counts the header after its own field: the data size plus this.
constexpr uint32_t RiffSizeOverData = HeaderSize - 8;

// Writes a fresh header of mono PCM, bits (8 or 16) per sample, at rate samples per second for
// dataBytes of samples; without a size, the placeholder sizes that readers take as "to the end of
// the file".
void makeHeader(uint8_t* header, int32_t rate, std::optional<uint64_t> dataBytes, int bits = 8);

// The most data bytes a RIFF WAV's 32-bit sizes hold.
constexpr uint64_t MostRiffData = 0xFFFFFFFFu - RiffSizeOverData;
// The RF64 form of the same header, for data beyond MostRiffData, as libsndfile writes it: "RF64",
// a ds64 chunk with the 64-bit sizes and sample count, then "fmt " and "data" whose 32-bit sizes
// are 0xFFFFFFFF, meaning "see ds64". Its header is the 44 bytes and the 36 of ds64.
constexpr int Rf64HeaderSize = HeaderSize + 36;
void makeRf64Header(uint8_t* header, int32_t rate, uint64_t dataBytes, int bits = 8);

} // namespace wav

// Reads the sample data of a WAV file: open() walks the chunks (platform::RiffReader) to the
// format and the data; read() then gives the data bytes up to the chunk's end or the end of the
// file. Files as writers really make them are taken: RIFF or RF64, an odd chunk without its pad
// byte, the format after the data, sizes left as placeholders by a writer that streamed. On a
// pipe, data before the format are held in memory to reach it, up to RiffReader::HoldLimit.
class WavReader {
public:

    // Opens path (standard input for StandardStream, "-") and enters its data chunk. An input
    // problem is the Result's message (the file closes with the reader): a file that cannot be
    // opened, one that is no WAVE form, a format that cannot give samples. A read failure on
    // the way throws EInOutError.
    Result open(const std::string& path);
    // The same for the file path names, open already and standing after its first bytes, which
    // were read to guess what it is and are given back here.
    Result open(const std::string& path, ByteFile file, std::vector<uint8_t> alreadyRead);
    const SampleFormat& format() const { return format_; }
    // Reads up to count data bytes; fewer at the end. A read failure throws EInOutError.
    int read(void* data, int count) { return riff_.read(data, count); }
    void close();
    // After the last read: how many bytes short of its declared size the data chunk ended.
    uint64_t missingBytes() const;

    // A regular file (standard input too, when it is one) can also be read by position, from
    // several threads at once, in place of read(): bytesAvailable() says how much of the data
    // the file holds from where the reads stand, readAt() reads any of it, and skip() moves on
    // past what was taken, so missingBytes() still holds.
    bool readsByPosition() const { return positional_ >= 0; }
    int64_t position() const { return riff_.position(); }
    // The data bytes from position() to the end of the chunk or of the file, as large as the
    // file was when it opened or when its size was last looked at again.
    int64_t bytesAvailable() const;
    // Looks at the size of the file again (it may have grown or shrunk). A failure throws
    // EInOutError.
    void lookAtSize();
    // Reads up to count bytes of the file at offset at (never past the end of the data); fewer
    // only at the end. Safe from any thread. A read failure throws EInOutError.
    int readAt(int64_t at, void* data, int count) const;
    void skip(int64_t bytes) { riff_.moveTo(riff_.position() + bytes); }

private:
    // The parts of open(): the file opened for the RIFF reader; the walk from the form into the
    // data; the search for the format and data chunks (format holds the format chunk's first
    // formatSize bytes, -1 when there is none).
    Result openFile(const std::string& path);
    Result walk(const std::string& path);
    Result findChunks(const std::string& path, uint8_t (&format)[40], int& formatSize,
                      std::optional<platform::RiffChunk>& data);

    platform::RiffReader riff_;
    int positional_ = -1;    // the open file's descriptor (the RIFF reader's own), for reads by position
    int64_t fileSize_ = -1;  // its size, as last seen
    SampleFormat format_;
    int64_t declaredEnd_ = -1; // file offset where the data should end (at most INT64_MAX); -1 when open-ended
    uint64_t declaredSize_ = 0; // the data chunk's declared size
    int64_t dataOffset_ = 0;
};

} // namespace grisp
