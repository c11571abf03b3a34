/*
 * Gathers small writes in memory and passes large ones straight on, after a flush that keeps the
 * bytes in call order.
 */
#include "OutputBuffer.h"

#include <cstring>

namespace grisp {

OutputBuffer::OutputBuffer(ByteFile& file) : file_(file), buffer_(std::make_unique<uint8_t[]>(Capacity)) {}

OutputBuffer::~OutputBuffer()
{
    if (failed_ || fill_ == 0) return;
    try {
        file_.write(buffer_.get(), fill_);
    } catch (...) {
        // The conversion is already being abandoned for another error, which is the one reported.
    }
}

void OutputBuffer::writeToFile(const void* data, int count)
{
    try {
        file_.write(data, count);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void OutputBuffer::write(const void* data, int count)
{
    if (count <= 0) return;
    // With 65000 bytes held, 1000 more would pass 65536, so the 65000 go out first.
    if (fill_ + count > Capacity) flush();
    if (count >= Capacity) {
        writeToFile(data, count);
        return;
    }
    std::memcpy(buffer_.get() + fill_, data, static_cast<size_t>(count));
    fill_ += count;
}

void OutputBuffer::flush()
{
    if (fill_ == 0) return;
    const int count = fill_;
    // Emptied before the write, so bytes whose write throws are not offered again.
    fill_ = 0;
    writeToFile(buffer_.get(), count);
}

} // namespace grisp
