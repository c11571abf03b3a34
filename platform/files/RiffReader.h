// A reader for RIFF files as writers really make them: the form header at the start ("RIFF", or
// "RF64" with its ds64 sizes), a walk over the chunks at the top level of the form, bounded reads
// of a chunk's data.
//
// Nothing but the first twelve bytes is read before a file is known to be a RIFF form, so any
// other input (a device that never ends, say) is refused at once. The walk is bounded by the end
// of the file, not by the form's declared size, which writers get wrong or leave as a
// placeholder; it takes any number of chunks that fit the file. A pipe has no end to bound it, so
// there it takes at most as many chunks as PipeChunkBytes of bare chunk headers make, and an
// endless stream of empty chunks ends too. Sizes in a header are never trusted beyond the file: a
// size that runs past its end simply ends the read there, and a 64-bit size beyond any file ends
// at the last offset a file can have.
//
// An odd-sized chunk is followed by a pad byte, which some writers leave out. Where the next
// chunk starts is judged by following the chunks from each of the two places: the reading whose
// chunks fit the file (end where it ends, or in a data chunk that runs to it) is taken; when both
// or neither do, the pad byte is taken to be there. Each reading is followed for at most 16
// chunks and 64 headers (and, on a pipe, 1 MiB ahead); one that has neither fitted nor failed by
// then counts as unsure, between the two.
//
// A file that cannot seek (a pipe) is read forward, but bytes can be held: from a position given
// to hold(), everything read stays in memory (up to HoldLimit bytes) so the reader can go back
// to it.
#pragma once

#include "ByteFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A four-character code as it appears in the file ("RIFF" is 'R','I','F','F' in file order).
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16
        | uint32_t(uint8_t(code[3])) << 24;
}

struct RiffForm {
    bool rf64 = false;        // an RF64 form, whose 64-bit sizes are in its ds64 chunk
    uint32_t declaredSize = 0; // the size field of the form header
    uint64_t dataSize = 0;    // RF64: the data chunk's size from ds64 (0 when there is none)
};

struct RiffChunk {
    uint32_t id = 0;
    uint64_t size = 0;         // size of the chunk's data: the header's, or ds64's for an RF64 data chunk
    int64_t dataOffset = 0;    // file offset of the chunk's data
    // The size is a placeholder of a writer that streamed (0xFFFFFFFF, or sox's and espeak-ng's
    // 0x7FFFF000): the chunk runs to the end of the file.
    bool openEnded = false;

    // Where the data end, at most the last offset a file can have (ds64 sizes go up to 2^64 - 1).
    int64_t dataEnd() const
    {
        return size > static_cast<uint64_t>(INT64_MAX - dataOffset) ? INT64_MAX : dataOffset + static_cast<int64_t>(size);
    }
};

class RiffReader {
public:
    RiffReader();
    ~RiffReader(); // closes without throwing
    RiffReader(const RiffReader&) = delete;
    RiffReader& operator=(const RiffReader&) = delete;

    // Opens an existing file for reading only. Throws the file's EInOutError when it cannot be
    // opened (a folder is EISDIR).
    void open(const std::string& name);
    // Reads the file given, already open (standard input, say), from where it stands.
    void open(grisp::ByteFile file);
    // The same, for a caller that has just taken the open file's status itself. alreadyRead: the
    // file's first bytes, which the caller has read already (to guess what the file is); the
    // file stands just after them, and the reader reads them again from its buffer.
    void open(grisp::ByteFile file, const grisp::ByteFile::Status& status, std::vector<uint8_t> alreadyRead = {});
    bool isOpen() const { return file_.isOpen(); }

    // Reads the form header at the start of the file: "RIFF" or "RF64", a size and formType (and
    // an RF64's ds64 chunk). False when the file does not start so. Then the walk stands at the
    // first chunk.
    bool readForm(RiffForm& form, uint32_t formType);
    // The next chunk of the walk; false at the end of the file, after a chunk that runs to it, or
    // on a pipe after PipeChunkBytes / 8 chunks. The position is then at the chunk's data, and
    // reads are not bounded by it (see enter()).
    bool nextChunk(RiffChunk& chunk);
    // Moves the walk past the chunk and its pad byte, where it has one (see above).
    void skip(const RiffChunk& chunk);
    // Moves to the chunk's data and bounds reads by its end (an open-ended one by the file's).
    void enter(const RiffChunk& chunk);

    // Reads up to count bytes, never past the bound; fewer at the end of the file or chunk. I/O
    // failures throw EInOutError.
    int read(void* buffer, int count);

    void close();

    int64_t position() const { return position_; }
    void moveTo(int64_t position) { position_ = position; }
    // Bounds reads at end (INT64_MAX: the end of the file).
    void limitTo(int64_t end) { limit_ = end; }
    bool canSeek() const { return seekable_; }

    // On a file that cannot seek: keeps every byte from position from on, so moveTo can go back
    // to it. More than HoldLimit bytes are not held: a read that would need more ends there and
    // holdExceeded() says so. Nothing happens on a file that can seek.
    void hold(int64_t from);
    void release();
    bool holdExceeded() const { return holdExceeded_; }

    static constexpr int64_t HoldLimit = 64 * 1024 * 1024;
    static constexpr int64_t PipeChunkBytes = HoldLimit;

private:
    enum class Fit { Fails, Unsure, Fits };
    Fit fitFrom(int64_t at, int hops, int& budget);
    int peek(int64_t at, uint8_t* out, int count);
    int64_t knownEnd() const;
    int readRaw(uint8_t* out, int count);
    bool fill();

    static constexpr int BufferSize = 64 * 1024;
    static constexpr int LookBehind = 16;
    grisp::ByteFile file_;
    std::vector<uint8_t> buffer_;
    int64_t bufferStart_ = 0;  // file offset of buffer_[0]
    int64_t filePosition_ = 0; // where the file itself stands
    int64_t bufferFill_ = 0;   // valid bytes in buffer_
    int64_t position_ = 0;     // logical file position
    int64_t limit_ = INT64_MAX;
    int64_t fileSize_ = -1;    // a regular file's size
    int64_t streamEnd_ = -1;   // where a file that has no size was seen to end
    int64_t holdFrom_ = -1;    // first held byte; -1 when nothing is held
    bool holdExceeded_ = false;
    bool seekable_ = true;
    RiffForm form_;
    int64_t chunks_ = 0;       // chunks the walk has visited
    bool walkEnded_ = false;   // a chunk ran to the end of the file: nothing follows it
    int64_t judgeFrom_ = 0;    // where the chunk whose pad byte is being judged ends
};

} // namespace platform
