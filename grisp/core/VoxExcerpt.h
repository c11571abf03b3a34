// What the file-kind guess and the choice of reconstruction look at in a VOX file: its start,
// held so that playback or a conversion goes on from there without reading it again (a pipe
// cannot be read twice): a file or pipe up to PipeHold whole, of a longer one the first
// HeadBytes. The guess judges all of a file up to WholeUpTo, of a longer one the first HeadBytes
// and stretches spread over the rest of it, past a leading silence. A pipe's bytes up to
// PipeHold are taken as a file of those bytes is, so the same bytes get the same answer from
// either.
#pragma once

#include "ByteFile.h"
#include "VariantChoice.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace grisp {

struct VoxExcerpt {
    // The bytes held from a pipe: 1 MiB, over two minutes of ADPCM at 8000 samples per second.
    static constexpr size_t PipeHold = 1024 * 1024;
    // A file up to this size is judged whole; of a longer one, the first HeadBytes and the
    // stretches.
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

    std::vector<uint8_t> start; // the file's first bytes: a regular file's head, all a pipe gave
    size_t judged = 0;          // how many of them are judged
    std::vector<Stretch> later; // from the rest of a longer file, in file order
    bool whole = false;         // start holds the whole file

    // Reads the excerpt of an open file positioned at its start; the file is left positioned
    // just after start. A read or seek failure throws EInOutError.
    static VoxExcerpt read(ByteFile& file);

    // The excerpt of bytes held in memory, taken as a file of them would be.
    static VoxExcerpt of(std::vector<uint8_t> bytes);

    // The excerpt as code stretches: the judged start, from the file's real initial state, and
    // the later stretches with their lead.
    std::vector<CodeStretch> codeStretches() const;
    // What the choice of reconstruction judges: the whole file where it is held (up to
    // PipeHold), else the code stretches.
    std::vector<CodeStretch> variantStretches() const;

private:
    // Fills later from a file of total bytes, fetching each stretch's bytes at its offset.
    void spread(uint64_t total, const std::function<std::vector<uint8_t>(uint64_t, size_t)>& fetch);
};

} // namespace grisp
