#include "VoxToWavCommand.h"

#include "ConsoleMessages.h"
#include "ConversionPlan.h"
#include "Conversions.h"
#include "JobRunner.h"
#include "Options.h"

namespace cli {

std::string VoxToWavCommand::details() const
{
    return "  -m         how the VOX bytes are taken: adpcm, pcm, ulaw (mu-law), alaw (A-law), sln (16-bit\n"
           "             linear), gsm (GSM 06.10), or auto (guessed per file; default)\n"
           "  -r RATE    the WAV's samples per second, 1000 to 48000 (default 8000)\n"
           "  -b         bits per WAV sample, 8 or 16 (default: 8 for adpcm and pcm, else 16)\n"
           "  --variant  the ADPCM reconstruction: dialogic (default), rounded or auto\n"
           "  -j N       convert up to N files at once (default: as many as the files gain from,\n"
           "             more for larger files, at most one per processor)\n"
           "  -o OUT     the output of a single input, or the folder for several (OUT/ is made when\n"
           "             missing); - for standard output\n"
           "  vox2wav IN.vox OUT.wav names the output too; - reads standard input (with -o)\n";
}

int VoxToWavCommand::run(const Arguments& arguments)
{
    grisp::VoxToWavOptions options;
    int jobs = 0;
    std::optional<std::string> output;
    const Arguments operands = parseOptions(
        arguments, {{"-m", true}, {"-r", true}, {"-b", true}, {"--variant", true}, {"-j", true}, {"-o", true}},
        [&](const std::string& flag, const std::string& value) {
            if (flag == "-m") options.kind = parseMode(value);
            else if (flag == "-r") options.rate = parseRate(value);
            else if (flag == "-b") options.bits = parseBits(value);
            else if (flag == "--variant") options.variant = parseDecodeVariant(value);
            else if (flag == "-j") jobs = parseJobs(value);
            else if (value.empty()) throw UsageError("-o wants a file or folder name");
            else output = value;
        });
    const ConversionPlan plan(operands, output, ".wav", "vox2wav wants at least one VOX file");
    if (!plan.refusals().empty()) {
        ConsoleMessages::write(plan.refusals());
        return 1;
    }
    if (const std::string failure = plan.makeFolder(); !failure.empty()) {
        ConsoleMessages::write(failure);
        return 1;
    }
    return JobRunner::run(plan.jobs(), jobs, [&options](const FileJob& job, int coderThreads) {
        grisp::VoxToWavOptions mine = options;
        mine.decoderThreads = coderThreads;
        return grisp::convertVoxToWav(job.input, job.output, mine);
    });
}

} // namespace cli
