// What the file-kind guess and the choice of reconstruction look at in a VOX file: its start,
// held so that playback or a conversion goes on from there without reading it again (a pipe
// cannot be read twice), and, in a regular file longer than that, stretches read from places
// spread over the rest of it.
#pragma once

#include "ByteFile.h"
#include "VariantChoice.h"

#include <cstdint>
#include <vector>

namespace grisp {

struct VoxExcerpt {
    // The bytes held from a pipe: 1 MiB, over two minutes of ADPCM at 8000 samples per second.
    static constexpr size_t PipeHold = 1024 * 1024;
    // A regular file up to this size is held whole; of a longer one, the first HeadBytes.
    static constexpr size_t WholeUpTo = 64 * 1024;
    static constexpr size_t HeadBytes = 32 * 1024;
    // The stretches from the rest of a longer file: how many, and how long each is. The first
    // StretchLead bytes of a stretch only bring the decoder's state in step.
    static constexpr int Stretches = 8;
    static constexpr size_t StretchBytes = 5 * 1024;
    static constexpr size_t StretchLead = 1024;

    struct Stretch {
        int64_t offset = 0;
        std::vector<uint8_t> bytes;
    };

    std::vector<uint8_t> start; // the file's first bytes
    std::vector<Stretch> later; // from a regular file longer than its start, in file order
    bool whole = false;         // start holds the whole file

    // Reads the excerpt of an open file positioned at its start; the file is left positioned
    // just after start. A read or seek failure throws EInOutError.
    static VoxExcerpt read(ByteFile& file);

    // The excerpt as code stretches: the start, from the file's real initial state, and the
    // later stretches with their lead.
    std::vector<CodeStretch> codeStretches() const;
};

} // namespace grisp
