/*
 * Keeps a temporary folder for as long as its object lives. The constructor makes the folder and
 * stores its path, which every later step builds on. Files are written whole from stretches of
 * memory, and read back by appending to a caller's vector. The destructor empties the folder, then
 * removes it.
 */
#include "ScratchFolder.h"

#include "ByteFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace grisp::python {

namespace {

// ByteFile moves at most this much in one call.
constexpr size_t Piece = 1 << 30;

} // namespace

std::string ScratchFolder::parent()
{
    const char* base = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    return base && *base ? base : "/tmp";
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = parent() + "/grisp-python-XXXXXX";
    // mkdtemp replaces the X's in place, so on success pattern holds the real folder name.
    if (!mkdtemp(pattern.data())) throw ByteFile::errorFor(errno, pattern);
    folder_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // Whatever a conversion left there: its output, or a half-written one it did not get to remove.
    if (DIR* dir = opendir(folder_.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((folder_ + "/" + name).c_str());
        }
        closedir(dir);
    }
    // rmdir takes only an empty folder, hence the unlinking first.
    rmdir(folder_.c_str());
}

std::string ScratchFolder::path(const char* name) const
{
    return folder_ + "/" + name;
}

std::string ScratchFolder::write(const char* name, std::initializer_list<Bytes> parts) const
{
    const std::string file = path(name);
    ByteFile out = ByteFile::create(file);
    for (const Bytes& part : parts) {
        const auto* bytes = static_cast<const uint8_t*>(part.data);
        for (size_t done = 0; done < part.size;) {
            // The cap keeps n within int: 2.5 GiB goes out as 1, 1 and 0.5 GiB.
            const size_t n = std::min(Piece, part.size - done);
            out.write(bytes + done, static_cast<int>(n));
            done += n;
        }
    }
    out.close();
    return file;
}

void ScratchFolder::read(const char* name, size_t from, std::vector<uint8_t>& out, size_t most) const
{
    ByteFile in = ByteFile::openExisting(path(name), ByteFile::Access::ReadOnly);
    const int64_t size = in.regularSize();
    if (size <= static_cast<int64_t>(from)) return;
    in.seek(static_cast<int64_t>(from));
    const size_t had = out.size();
    // With 4 bytes in out, a 10-byte file and from 6, out grows to 8.
    out.resize(had + std::min(static_cast<size_t>(size) - from, most));
    for (size_t done = had; done < out.size();) {
        const int got = in.read(out.data() + done, static_cast<int>(std::min(Piece, out.size() - done)));
        if (got <= 0) {
            // A read that ends early drops the unfilled tail and keeps what arrived.
            out.resize(done);
            break;
        }
        done += static_cast<size_t>(got);
    }
}

} // namespace grisp::python
