// What the tests of the conversion core share: a temporary folder, irregular test data and the
// codec's own whole-stream coding, all in plain C++.
#pragma once

#include "Adpcm.h"
#include "PlainFiles.h"
#include "Result.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace coretest {

using namespace plainfiles;

inline Bytes pattern(int size)
{
    Bytes out(size, '\0');
    for (int i = 0; i < size; ++i) out[i] = static_cast<char>((i * 37 + (i >> 3)) & 0xFF);
    return out;
}

// The whole file decoded as one stream from the initial state.
inline Bytes decoded(const Bytes& vox)
{
    Bytes out(2 * vox.size(), '\0');
    AdpcmState state;
    DecodeBlock(reinterpret_cast<const uint8_t*>(vox.data()), reinterpret_cast<uint8_t*>(out.data()), state,
                static_cast<int32_t>(vox.size()));
    return out;
}

using Samples16 = std::vector<int16_t>;

// The whole file decoded as one stream from the initial state to 16-bit samples, by the given
// reconstruction.
inline Samples16 decoded16(const Bytes& vox, AdpcmVariant variant)
{
    Samples16 out(2 * vox.size());
    AdpcmState state;
    DecodeBlock16(reinterpret_cast<const uint8_t*>(vox.data()), out.data(), state, static_cast<int32_t>(vox.size()),
                  variant);
    return out;
}

// The samples encoded as one stream from the initial state, as a VOX writer ends it: an odd last
// sample gives its code and then the code the encoder gives it once more.
inline Bytes encoded(const Bytes& given)
{
    const Bytes samples = given.size() % 2 ? given + given.back() : given;
    Bytes out(samples.size() / 2, '\0');
    AdpcmState state;
    EncodeBlock(reinterpret_cast<const uint8_t*>(samples.data()), reinterpret_cast<uint8_t*>(out.data()), state,
                static_cast<int32_t>(samples.size()));
    return out;
}

// A failed result's parts, printable in a failure message.
inline std::string describe(const grisp::Result& result)
{
    if (result.ok()) return "success";
    return std::string(result.kind() == grisp::Result::Kind::Input ? "input: " : "I/O ")
        + (result.kind() == grisp::Result::Kind::InOut ? std::to_string(result.code()) + " " : "") + result.text()
        + " (" + result.file() + ")";
}

// Standard input as a pipe that a thread of the test feeds.
class StandardInputPipe {
public:
    explicit StandardInputPipe(Bytes content)
    {
        std::signal(SIGPIPE, SIG_IGN); // a reader that stops early closes the pipe on the writer
        int ends[2];
        if (::pipe(ends) != 0) std::abort();
        saved_ = ::dup(STDIN_FILENO);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
        writer_ = std::thread([fd = ends[1], content = std::move(content)] {
            for (size_t at = 0; at < content.size();) {
                const ssize_t n = ::write(fd, content.data() + at, content.size() - at);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            ::close(fd);
        });
    }
    ~StandardInputPipe()
    {
        ::dup2(saved_, STDIN_FILENO); // closes the read end, so a blocked writer ends
        ::close(saved_);
        writer_.join();
    }

private:
    int saved_;
    std::thread writer_;
};

class CoreTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return folder.path(name); }
    TempFolder folder;
};

} // namespace coretest
