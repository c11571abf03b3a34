/*
 * Serves reads from memory first and turns to the file only once the buffer is drained, so bytes
 * keep their order.
 */
#include "InputBuffer.h"

#include <algorithm>
#include <cstring>

namespace grisp {

InputBuffer::InputBuffer(ByteFile& file, std::vector<uint8_t> start) : file_(file)
{
    // The bytes read before become the buffer's first fill.
    fill_ = static_cast<int>(start.size());
    // start may be longer than Capacity and must fit whole; later refills still ask for Capacity
    // bytes.
    buffer_ = std::make_unique<uint8_t[]>(std::max<size_t>(Capacity, start.size()));
    std::copy(start.begin(), start.end(), buffer_.get());
}

int InputBuffer::read(void* data, int count)
{
    auto* out = static_cast<uint8_t*>(data);
    int total = 0;
    while (total < count) {
        if (start_ == fill_) {
            if (atEnd_) break;
            const int wanted = count - total;
            if (wanted >= Capacity) {
                // A block as large as the buffer goes straight to the caller.
                const int n = file_.read(out + total, wanted);
                total += n;
                if (n < wanted) atEnd_ = true;
                break;
            }
            // With 1024 bytes left and 65536 asked for, the 1024 go out first; the 64512 still
            // wanted are below Capacity, so a full refill leaves 1024 over.
            start_ = 0;
            fill_ = file_.read(buffer_.get(), Capacity);
            if (fill_ < Capacity) atEnd_ = true;
            if (fill_ == 0) break;
        }
        const int n = std::min(count - total, fill_ - start_);
        std::memcpy(out + total, buffer_.get() + start_, static_cast<size_t>(n));
        start_ += n;
        total += n;
    }
    return total;
}

} // namespace grisp
