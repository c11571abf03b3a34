#include "RiffReader.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

constexpr uint32_t RiffId = fourCC("RIFF");
constexpr uint32_t Rf64Id = fourCC("RF64");
constexpr uint32_t Ds64Id = fourCC("ds64");
constexpr uint32_t DataId = fourCC("data");

// Sizes that writers put in a header when they stream and cannot come back to it: the largest
// 32-bit size, and sox's and espeak-ng's 0x7FFFF000 (their RIFF size is that plus 36).
bool placeholder(uint32_t size)
{
    return size == 0xFFFFFFFFu || size == 0x7FFFF000u;
}

// How far ahead of the chunk being skipped a pipe is read to judge a missing pad byte.
constexpr int64_t JudgeReach = 1024 * 1024;
// Chunk headers read, and chunks followed, to judge one pad byte.
constexpr int JudgeBudget = 64;
constexpr int JudgeHops = 16;

} // namespace

RiffReader::RiffReader() = default;
RiffReader::~RiffReader() = default;

void RiffReader::open(const std::string& name)
{
    ByteFile file = ByteFile::openExisting(name, ByteFile::Access::ReadOnly);
    const ByteFile::Status status = file.status();
    // A folder opens for reading but holds no bytes to read.
    if (status.folder) throw ByteFile::errorFor(EISDIR, name);
    open(std::move(file), status);
}

void RiffReader::open(ByteFile file)
{
    const ByteFile::Status status = file.status();
    open(std::move(file), status);
}

void RiffReader::open(ByteFile file, const ByteFile::Status& status, std::vector<uint8_t> alreadyRead)
{
    close();
    file_ = std::move(file);
    // A regular file can always be positioned; anything else is asked.
    fileSize_ = status.regularSize;
    seekable_ = fileSize_ >= 0 || file_.canSeek();
    streamEnd_ = -1;
    const int64_t taken = static_cast<int64_t>(alreadyRead.size());
    buffer_ = std::move(alreadyRead);
    buffer_.resize(static_cast<size_t>(std::max<int64_t>(BufferSize, taken)));
    bufferStart_ = 0;
    bufferFill_ = taken;
    filePosition_ = taken;
    position_ = 0;
    limit_ = INT64_MAX;
    holdFrom_ = -1;
    holdExceeded_ = false;
    form_ = RiffForm();
    chunks_ = 0;
    walkEnded_ = false;
}

void RiffReader::close()
{
    file_.close();
}

void RiffReader::hold(int64_t from)
{
    if (seekable_) return;
    holdFrom_ = from;
    holdExceeded_ = false;
}

void RiffReader::release()
{
    holdFrom_ = -1;
}

int64_t RiffReader::knownEnd() const
{
    return fileSize_ >= 0 ? fileSize_ : streamEnd_;
}

// Reads the bytes that follow where the file stands into the buffer. On a pipe the last bytes the
// buffer held stay in front of them, so a reader that has looked a few bytes ahead can go back;
// held bytes stay too.
bool RiffReader::fill()
{
    int64_t keep = 0;
    if (!seekable_ && bufferFill_ > 0 && bufferStart_ + bufferFill_ == filePosition_) {
        int64_t from = filePosition_ - LookBehind;
        if (holdFrom_ >= 0) from = std::min(from, holdFrom_);
        from = std::max(from, bufferStart_);
        keep = filePosition_ - from;
        if (holdFrom_ >= 0 && keep > HoldLimit) {
            holdExceeded_ = true;
            return false;
        }
        if (static_cast<int64_t>(buffer_.size()) < keep + BufferSize)
            buffer_.resize(static_cast<size_t>(std::max<int64_t>(keep + BufferSize, 2 * static_cast<int64_t>(buffer_.size()))));
        std::memmove(buffer_.data(), buffer_.data() + (from - bufferStart_), static_cast<size_t>(keep));
    }
    const int n = file_.read(buffer_.data() + keep, BufferSize);
    bufferStart_ = filePosition_ - keep;
    bufferFill_ = keep + n;
    filePosition_ += n;
    // A read gives fewer bytes than asked only at the end.
    if (n < BufferSize && fileSize_ < 0) streamEnd_ = filePosition_;
    return n > 0;
}

int RiffReader::readRaw(uint8_t* out, int count)
{
    int total = 0;
    while (total < count) {
        const int64_t inBuffer = position_ - bufferStart_;
        if (inBuffer >= 0 && inBuffer < bufferFill_) {
            const int n = static_cast<int>(std::min<int64_t>(count - total, bufferFill_ - inBuffer));
            std::memcpy(out + total, buffer_.data() + inBuffer, static_cast<size_t>(n));
            total += n;
            position_ += n;
            continue;
        }
        if (filePosition_ != position_) {
            if (seekable_ || position_ < filePosition_) {
                // A pipe that is asked to go back further than it holds fails here.
                file_.seek(position_);
                filePosition_ = position_;
                bufferFill_ = 0;
            } else {
                // A pipe goes forward by reading past what lies between, through the buffer.
                if (!fill()) break; // the file ended before the position
                continue;
            }
        }
        const int wanted = count - total;
        if (wanted >= BufferSize && holdFrom_ < 0) {
            // A large read goes straight to the caller's buffer.
            const int n = file_.read(out + total, wanted);
            filePosition_ += n;
            position_ += n;
            total += n;
            if (n < wanted && fileSize_ < 0) streamEnd_ = filePosition_;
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

int RiffReader::peek(int64_t at, uint8_t* out, int count)
{
    const int64_t was = position_;
    const int64_t limit = limit_;
    limit_ = INT64_MAX;
    position_ = at;
    const int n = readRaw(out, count);
    position_ = was;
    limit_ = limit;
    return n;
}

bool RiffReader::readForm(RiffForm& form, uint32_t formType)
{
    form = RiffForm();
    form_ = form;
    chunks_ = 0;
    walkEnded_ = false;
    if (!file_.isOpen()) return false;
    position_ = 0;
    limit_ = INT64_MAX;
    uint8_t header[12];
    if (read(header, 12) != 12) return false;
    const uint32_t id = get32(header);
    if ((id != RiffId && id != Rf64Id) || get32(header + 8) != formType) return false;
    form.rf64 = id == Rf64Id;
    form.declaredSize = get32(header + 4);
    if (form.rf64) {
        // ds64 comes first: the form's size, the data chunk's size and the sample count, 64 bits each.
        uint8_t ds64[8 + 24];
        if (peek(12, ds64, sizeof ds64) == sizeof ds64 && get32(ds64) == Ds64Id && get32(ds64 + 4) >= 24)
            form.dataSize = uint64_t{get32(ds64 + 16)} | uint64_t{get32(ds64 + 20)} << 32;
    }
    form_ = form;
    return true;
}

bool RiffReader::nextChunk(RiffChunk& chunk)
{
    if (!file_.isOpen() || walkEnded_) return false;
    if (!seekable_ && chunks_ >= PipeChunkBytes / 8) return false;
    ++chunks_;
    limit_ = INT64_MAX;
    const int64_t at = position_;
    uint8_t header[8];
    if (read(header, 8) != 8) return false;
    const uint32_t size = get32(header + 4);
    chunk.id = get32(header);
    chunk.size = size;
    chunk.dataOffset = at + 8;
    chunk.openEnded = false;
    if (form_.rf64 && chunk.id == DataId && size == 0xFFFFFFFFu && form_.dataSize > 0)
        chunk.size = form_.dataSize;
    else
        chunk.openEnded = placeholder(size);
    return true;
}

// Follows the chunks from at: Fits when they end where the file ends (or one byte after, the
// last pad left out), or in a data chunk that runs to the end (cut short, or open-ended); Fails
// when a chunk other than data runs past the end or a header is cut; Unsure when the budget or
// the reach ends first.
RiffReader::Fit RiffReader::fitFrom(int64_t at, int hops, int& budget)
{
    if (hops == 0 || budget-- <= 0) return Fit::Unsure;
    uint8_t header[8];
    const int n = peek(at, header, 8);
    int64_t end = knownEnd();
    if (n < 8) {
        if (end < 0) return Fit::Unsure;
        return (at == end || at == end + 1) ? Fit::Fits : Fit::Fails;
    }
    const uint32_t id = get32(header);
    const uint32_t size = get32(header + 4);
    if (id == DataId && (size == 0 || placeholder(size))) return Fit::Fits;
    const int64_t chunkEnd = at + 8 + int64_t{size};
    if (end >= 0 && chunkEnd > end) return id == DataId ? Fit::Fits : Fit::Fails;
    if (!seekable_ && chunkEnd - judgeFrom_ > JudgeReach) return Fit::Unsure;
    if (size & 1) {
        const Fit padded = fitFrom(chunkEnd + 1, hops - 1, budget);
        if (padded == Fit::Fits) return padded;
        return std::max(padded, fitFrom(chunkEnd, hops - 1, budget));
    }
    return fitFrom(chunkEnd, hops - 1, budget);
}

void RiffReader::skip(const RiffChunk& chunk)
{
    if (chunk.openEnded) {
        // It runs to the end: nothing follows.
        walkEnded_ = true;
        return;
    }
    int64_t next = chunk.dataEnd();
    if (chunk.size & 1) {
        const bool holding = holdFrom_ >= 0;
        if (!holding) hold(next);
        judgeFrom_ = next;
        int budget = JudgeBudget;
        const Fit padded = fitFrom(next + 1, JudgeHops, budget);
        budget = JudgeBudget;
        const Fit unpadded = fitFrom(next, JudgeHops, budget);
        if (!holding) release();
        if (!(unpadded > padded)) next += 1;
    }
    position_ = next;
}

void RiffReader::enter(const RiffChunk& chunk)
{
    position_ = chunk.dataOffset;
    limit_ = chunk.openEnded ? INT64_MAX : chunk.dataEnd();
}

} // namespace platform
