// Untyped byte files with the runtime's I/O errors. Paths are bytes, as the system takes them.
//
// Every failure throws EInOutError (EInOutError.h) carrying its fixed text.
// A ByteFile closes itself when it goes out of scope, so a file is closed on every path,
// including an exception.
#pragma once

#include "EInOutError.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace grisp {

class ByteFile {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Opens an existing file.
    static ByteFile openExisting(const std::string& name, Access access);
    // Creates the file, or empties it if it exists, for reading and writing.
    static ByteFile create(const std::string& name);
    // Opens the file for reading and writing, creating it if it is missing, and keeps what it
    // holds: a writer can learn that the file can be written before it empties it.
    static ByteFile openForWriting(const std::string& name);

    ByteFile() = default;
    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile(); // closes without throwing

    bool isOpen() const { return fd_ >= 0; }
    // Reads up to count bytes; returns how many were read (fewer only at the end of the file).
    int read(void* buffer, int count);
    // Writes all count bytes; a short write is "Disk full".
    void write(const void* buffer, int count);
    void seek(int64_t position);
    // Whether the file can be positioned (a pipe, a FIFO or a terminal cannot).
    bool canSeek() const;
    // The position of the next read or write; -1 for a file that cannot be positioned.
    int64_t position() const;
    // The size of a regular file; -1 for anything else (a pipe, a device, a folder).
    int64_t regularSize() const;
    // Whether the open file is a folder, which opens for reading but gives no bytes.
    bool isFolder() const;
    // What one look at the open file tells: a conversion asks it once rather than once per fact.
    struct Status {
        bool folder = false;      // opens for reading but gives no bytes
        int64_t regularSize = -1; // -1 for anything but a regular file
        uint64_t device = 0;
        uint64_t inode = 0;
        // Whether the name denotes this same file (device and inode), however spelled.
        bool isNamed(const std::string& name) const;
    };
    Status status() const;
    // Gives the file this owner and mode (the owner first: changing it may clear the set-id bits
    // that the mode then restores). Neither failing is an error: only a privileged process may
    // give a file away, and some file systems (FAT) keep no modes.
    void takeOwnerAndMode(unsigned owner, unsigned group, unsigned mode);
    // Closes the file; a failure reported by the system on close is thrown.
    void close();

    // Whether two names denote the same existing file (device and inode), however spelled.
    static bool sameFile(const std::string& a, const std::string& b);

    // The error a failed system call with this errno gives for the named file.
    static EInOutError errorFor(int errorNumber, const std::string& name = {});

    // The process's standard input or output, as a file of its own: closing it leaves the
    // standard stream open for the rest of the process.
    static ByteFile standardInput();
    static ByteFile standardOutput();
    // The open descriptor, for reads by position beside this file's own (-1 when closed). It stays
    // this file's: closed with it.
    int descriptor() const { return fd_; }
    // Takes over an open descriptor (closed with this file).
    static ByteFile adopt(int fd) { return ByteFile(fd); }

    // The bytes every file of the process has read so far (reads by position on a descriptor()
    // are counted by their caller through countRead()), for a progress line to measure a
    // conversion by.
    static uint64_t bytesRead() { return bytesRead_.load(std::memory_order_relaxed); }
    static void countRead(uint64_t bytes) { bytesRead_.fetch_add(bytes, std::memory_order_relaxed); }

private:
    static inline std::atomic<uint64_t> bytesRead_{0};

    explicit ByteFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace grisp

// The global spellings these names had before they moved into grisp, for the code written
// against them; a program that defines GRISP_NO_GLOBAL_NAMES keeps the global namespace its own.
#ifndef GRISP_NO_GLOBAL_NAMES
using grisp::ByteFile;
#endif
