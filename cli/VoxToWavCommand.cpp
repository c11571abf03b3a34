/*
 * Turns the command's arguments into conversion options and a plan of input and output pairs, then
 * has JobRunner convert each pair. The steps go from harmless to lasting: options are parsed
 * first, then the plan's refusals are checked, and only then is the output folder made and the
 * work begun. A refusal or a folder that cannot be made ends the command with status 1 before a
 * job runs.
 */
#include "VoxToWavCommand.h"

#include "ConsoleMessages.h"
#include "ConversionPlan.h"
#include "Conversions.h"
#include "JobRunner.h"
#include "Options.h"

#include <cstdlib>

namespace cli {

// The ranges and defaults are spelled out as plain text, so a change to the parsing or to the
// option defaults has to be repeated here.
std::string VoxToWavCommand::details() const
{
    return "  -m, --mode MODE     how the VOX bytes are taken: adpcm, pcm, ulaw (mu-law), alaw (A-law),\n"
           "                      sln (16-bit linear), gsm (GSM 06.10), or auto (guessed per file;\n"
           "                      default)\n"
           "  -r, --rate RATE     the WAV's samples per second, 1000 to 48000 (default 8000)\n"
           "  -b, --bits 8|16     bits per WAV sample (default: 8 for adpcm and pcm, else 16)\n"
           "  --variant VARIANT   the ADPCM reconstruction: dialogic (default), rounded or auto\n"
           "  -j, --jobs N        convert up to N files at once (default: as many as the files gain\n"
           "                      from, more for larger files, at most one per processor)\n"
           "  -o, --output OUT    the output of a single input, or the folder for several (OUT/ is made\n"
           "                      when missing); - for standard output\n"
           "  -q, --quiet         no notes and no progress; failures are still said\n"
           "  -v, --verbose       say each file converted (grisp: IN -> OUT)\n"
           "  vox2wav IN.vox OUT.wav names the output too; - reads standard input (with -o). A WAV\n"
           "  beyond 4 GiB is written as RF64. Long options may be shortened (--var) and take\n"
           "  their value after = (--rate=6000).\n";
}

int VoxToWavCommand::run(const Arguments& arguments)
{
    grisp::VoxToWavOptions options;
    int jobs = 0;
    // Unset means that -o was not given; an empty name is refused below and so never stands for
    // that.
    std::optional<std::string> output;
    // A flag added here needs its own branch in the handler below, whose last two branches treat
    // whatever is left as -o.
    std::vector<OptionRule> rules{{"-m", true}, {"-r", true}, {"-b", true}, {"--variant", true}, {"-j", true}, {"-o", true}};
    rules.insert(rules.end(), NoteOptions.begin(), NoteOptions.end());
    const Arguments operands = parseOptions(
        arguments, rules,
        [&](const std::string& flag, const std::string& value) {
            if (takeNoteOption(flag)) return;
            if (flag == "-m") options.kind = parseMode(value);
            else if (flag == "-r") options.rate = parseRate(value);
            else if (flag == "-b") options.bits = parseBits(value);
            else if (flag == "--variant") options.variant = parseDecodeVariant(value);
            else if (flag == "-j") jobs = parseJobs(value);
            else if (value.empty()) throw UsageError("-o wants a file or folder name");
            else output = value;
        });
    // Lets the tests try RF64 output on files of a few megabytes in place of 4 GiB.
    if (const char* limit = std::getenv("GRISP_RIFF_LIMIT")) options.mostRiffData = std::strtoull(limit, nullptr, 10);
    const ConversionPlan plan(operands, output, ".wav", "vox2wav wants at least one VOX file");
    if (!plan.refusals().empty()) {
        ConsoleMessages::write(plan.refusals());
        return 1;
    }
    if (const std::string failure = plan.makeFolder(); !failure.empty()) {
        ConsoleMessages::write(failure);
        return 1;
    }
    // The job holds options by reference, which works because they outlive this call; it must not
    // be kept beyond it.
    return JobRunner::run(plan.jobs(), jobs, [&options](const FileJob& job, int coderThreads) {
        // Jobs may run at the same time with differing thread counts, so each sets the count in
        // its own copy.
        grisp::VoxToWavOptions mine = options;
        mine.decoderThreads = coderThreads;
        return grisp::convertVoxToWav(job.input, job.output, mine);
    });
}

} // namespace cli
