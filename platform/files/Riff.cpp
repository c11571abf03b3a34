#include "Riff.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {

constexpr uint32_t RiffId = fourCC("RIFF");

} // namespace

RiffReader::RiffReader() = default;
RiffReader::~RiffReader() = default;

bool RiffReader::open(const std::string& name)
{
    close();
    ByteFile file;
    try {
        file = ByteFile::openExisting(name, ByteFile::Access::ReadOnly);
    } catch (const EInOutError&) {
        return false;
    }
    return open(std::move(file));
}

bool RiffReader::open(ByteFile file)
{
    close();
    file_ = std::move(file);
    // A folder opens for reading but holds no bytes to read.
    if (!file_.isOpen() || file_.isFolder()) {
        file_ = ByteFile();
        return false;
    }
    seekable_ = file_.canSeek();
    if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(BufferSize);
    bufferStart_ = 0;
    bufferFill_ = 0;
    filePosition_ = 0;
    position_ = 0;
    limit_ = INT64_MAX;
    return true;
}

void RiffReader::close()
{
    file_.close();
}

void RiffReader::seekTo(int64_t position)
{
    // Only the logical position moves; the file is repositioned when the buffer is next filled.
    position_ = position;
}

// Reads the bytes that follow where the file stands into the buffer. On a pipe the last bytes the
// buffer held stay in front of them, so a reader that has looked a few bytes ahead can go back.
bool RiffReader::fill()
{
    int keep = 0;
    if (!seekable_ && bufferFill_ > 0 && bufferStart_ + bufferFill_ == filePosition_) {
        keep = std::min(bufferFill_, LookBehind);
        std::memmove(buffer_.get(), buffer_.get() + bufferFill_ - keep, static_cast<size_t>(keep));
    }
    const int n = file_.read(buffer_.get() + keep, BufferSize - keep);
    bufferStart_ = filePosition_ - keep;
    bufferFill_ = keep + n;
    filePosition_ += n;
    return n > 0;
}

int RiffReader::readRaw(uint8_t* out, int count)
{
    int total = 0;
    while (total < count) {
        const int64_t inBuffer = position_ - bufferStart_;
        if (inBuffer >= 0 && inBuffer < bufferFill_) {
            const int n = std::min(count - total, bufferFill_ - static_cast<int>(inBuffer));
            std::memcpy(out + total, buffer_.get() + inBuffer, static_cast<size_t>(n));
            total += n;
            position_ += n;
            continue;
        }
        if (filePosition_ != position_) {
            if (seekable_ || position_ < filePosition_) {
                // A pipe that is asked to go back further than its buffer fails here.
                file_.seek(position_);
                filePosition_ = position_;
            } else {
                // A pipe goes forward by reading past what lies between, through the buffer.
                if (!fill()) break; // the file ended before the position
                continue;
            }
        }
        const int wanted = count - total;
        if (wanted >= BufferSize) {
            // A large read goes straight to the caller's buffer.
            const int n = file_.read(out + total, wanted);
            filePosition_ += n;
            position_ += n;
            total += n;
            break;
        }
        if (!fill()) break;
    }
    return total;
}

int RiffReader::read(void* buffer, int count)
{
    if (!file_.isOpen() || count <= 0) return 0;
    const int64_t left = limit_ - position_;
    if (left <= 0) return 0;
    if (left < count) count = static_cast<int>(left);
    return readRaw(static_cast<uint8_t*>(buffer), count);
}

bool RiffReader::readHeader(uint32_t& id, uint32_t& size)
{
    uint8_t header[8];
    if (read(header, 8) != 8) return false;
    id = get32(header);
    size = get32(header + 4);
    return true;
}

bool RiffReader::descendRiff(RiffChunk& chunk, uint32_t formType)
{
    if (!file_.isOpen()) return false;
    for (;;) {
        uint32_t id, size;
        if (!readHeader(id, size)) return false;
        const int64_t data = position_;
        if (id == RiffId && size >= 4) {
            uint8_t form[4];
            if (read(form, 4) != 4) return false;
            if (get32(form) == formType) {
                chunk.id = id;
                chunk.size = size;
                chunk.formType = formType;
                chunk.dataOffset = data;
                chunk.outerLimit = limit_;
                limit_ = chunk.dataEnd();
                return true;
            }
        }
        // Each step moves at least past the eight header bytes, so the search always ends.
        seekTo(data + size + (size & 1));
    }
}

bool RiffReader::descendChunk(RiffChunk& chunk, const RiffChunk* parent, uint32_t id)
{
    if (!file_.isOpen()) return false;
    const int64_t end = parent ? parent->dataEnd() : INT64_MAX;
    for (;;) {
        if (position_ > end - 8) return false;
        uint32_t chunkId, size;
        if (!readHeader(chunkId, size)) return false;
        const int64_t data = position_;
        if (chunkId == id) {
            chunk.id = chunkId;
            chunk.size = size;
            chunk.formType = 0;
            chunk.dataOffset = data;
            chunk.outerLimit = limit_;
            limit_ = chunk.dataEnd();
            return true;
        }
        seekTo(data + size + (size & 1));
    }
}

void RiffReader::ascend(const RiffChunk& chunk)
{
    seekTo(chunk.dataEnd() + (chunk.size & 1));
    limit_ = chunk.outerLimit;
}

} // namespace platform
