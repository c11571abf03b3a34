// Reads a file through a 64 KiB buffer and hands it out in the caller's block sizes, so a
// conversion makes one read call per 64 KiB rather than one per block. The blocks are the same
// as with one read per block: each is as long as asked for, shorter only at the end of the
// file. A read failure is thrown by the block whose refill meets it.
#pragma once

#include "ByteFile.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace grisp {

class InputBuffer {
public:
    // start holds bytes already read from the file's beginning; they are handed out first.
    explicit InputBuffer(ByteFile& file, std::vector<uint8_t> start = {});
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

    // Reads up to count bytes; returns how many were read (fewer only at the end of the file).
    int read(void* data, int count);

private:
    static constexpr int Capacity = 64 * 1024;
    ByteFile& file_;
    std::unique_ptr<uint8_t[]> buffer_;
    int start_ = 0; // first unread byte in buffer_
    int fill_ = 0;  // bytes in buffer_
    bool atEnd_ = false;
};

} // namespace grisp
