// Collects a conversion's output blocks and writes them to the file in large pieces, so a
// conversion makes one write call per 64 KiB rather than one per block. The bytes in the file
// are the same as with one write per block: a write failure is thrown by the write or flush
// that reaches the file, and a conversion abandoned for another reason (a failed read) still
// leaves in the file everything it had produced.
#pragma once

#include "ByteFile.h"

#include <memory>

namespace grisp {

class OutputBuffer {
public:
    explicit OutputBuffer(ByteFile& file);
    ~OutputBuffer(); // writes what is left unless a write has failed; never throws
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void write(const void* data, int count);
    // Writes what is collected. Call before seeking or closing the file.
    void flush();

private:
    void writeToFile(const void* data, int count);

    static constexpr int Capacity = 64 * 1024;
    ByteFile& file_;
    std::unique_ptr<uint8_t[]> buffer_;
    int fill_ = 0;
    bool failed_ = false;
};

} // namespace grisp
