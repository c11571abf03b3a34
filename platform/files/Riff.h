// A small reader for RIFF files: open for buffered reading, find a RIFF form or a chunk inside a
// parent, read bounded counts, step past a chunk and its pad byte, close.
//
// Every read is bounded twice: by the count asked for and by the end of the chunk the reader is in
// (the one most recently descended into and not yet ascended out of). Sizes in a header are never
// trusted beyond that: a size that runs past the end of the file simply ends the read or the search
// there. So any file, truncated or with absurd sizes, is read without overrun and without a loop
// that does not advance.
#pragma once

#include "ByteFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A four-character code as it appears in the file ("RIFF" is 'R','I','F','F' in file order).
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16
        | uint32_t(uint8_t(code[3])) << 24;
}

struct RiffChunk {
    uint32_t id = 0;       // chunk id
    uint32_t size = 0;     // size of the chunk's data as the header declares it
    uint32_t formType = 0; // form type of a RIFF chunk; 0 for other chunks
    int64_t dataOffset = 0; // file offset of the chunk's data (of the form type for a RIFF chunk)

    int64_t dataEnd() const { return dataOffset + size; }

private:
    friend class RiffReader;
    int64_t outerLimit = 0; // the read bound in force before this chunk was entered
};

class RiffReader {
public:
    RiffReader();
    ~RiffReader(); // closes without throwing
    RiffReader(const RiffReader&) = delete;
    RiffReader& operator=(const RiffReader&) = delete;

    // Opens an existing file for reading only. False when the file cannot be opened.
    bool open(const std::string& name);
    // Reads the file given, already open (standard input, say), from where it stands.
    bool open(ByteFile file);
    bool isOpen() const { return file_.isOpen(); }

    // Searches forward from the current position, at the current level, for a RIFF chunk of the
    // given form type. On success the position is at its first subchunk and reads are bounded by
    // its end.
    bool descendRiff(RiffChunk& chunk, uint32_t formType);
    // Searches forward from the current position inside parent (or to the end of the file when
    // parent is null) for a chunk with the given id. On success the position is at its data and
    // reads are bounded by its end.
    bool descendChunk(RiffChunk& chunk, const RiffChunk* parent, uint32_t id);
    // Moves past the end of the chunk, including its pad byte, and restores the read bound that
    // held before the chunk was entered.
    void ascend(const RiffChunk& chunk);

    // Reads up to count bytes, never past the end of the current chunk; fewer at the end of the
    // file or chunk. I/O failures throw EInOutError.
    int read(void* buffer, int count);

    void close();

    // The logical position, and a move to another one. On a file that cannot seek (a pipe) a
    // move forward reads past the bytes; a move back reaches only what the buffer still holds:
    // at least the LookBehind bytes before the furthest point read, unless that read was one of
    // 64 KiB or more (which goes around the buffer).
    int64_t position() const { return position_; }
    void moveTo(int64_t position) { position_ = position; }
    // Bounds reads at end (INT64_MAX: the end of the file), whatever chunk was entered.
    void limitTo(int64_t end) { limit_ = end; }
    bool canSeek() const { return seekable_; }

    static constexpr int LookBehind = 16;

private:
    bool readHeader(uint32_t& id, uint32_t& size);
    int readRaw(uint8_t* out, int count);
    bool fill();
    void seekTo(int64_t position);

    static constexpr int BufferSize = 64 * 1024;
    ByteFile file_;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t bufferStart_ = 0; // file offset of buffer_[0]
    int64_t filePosition_ = 0; // where the file itself stands
    int bufferFill_ = 0;      // valid bytes in buffer_
    int64_t position_ = 0;    // logical file position
    int64_t limit_ = INT64_MAX;
    bool seekable_ = true;
};

} // namespace platform
