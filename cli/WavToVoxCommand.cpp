#include "WavToVoxCommand.h"

#include "ConsoleMessages.h"
#include "ConversionPlan.h"
#include "Conversions.h"
#include "JobRunner.h"
#include "Options.h"

namespace cli {

std::string WavToVoxCommand::details() const
{
    return "  -r RATE    resample to RATE samples per second, 1000 to 48000 (default: 6000 and 8000\n"
           "             are kept, other rates go to 8000)\n"
           "  --variant  the ADPCM reconstruction the codes are made for: dialogic (default) or rounded\n"
           "  -j N       convert up to N files at once (default: as many as the files gain from,\n"
           "             more for larger files, at most one per processor)\n"
           "  -o OUT     the output of a single input, or the folder for several (OUT/ is made when\n"
           "             missing); - for standard output\n"
           "  wav2vox IN.wav OUT.vox names the output too; - reads standard input (with -o)\n";
}

int WavToVoxCommand::run(const Arguments& arguments)
{
    grisp::WavToVoxOptions options;
    int jobs = 0;
    std::optional<std::string> output;
    const Arguments operands = parseOptions(arguments, {{"-r", true}, {"--variant", true}, {"-j", true}, {"-o", true}},
                                            [&](const std::string& flag, const std::string& value) {
                                                if (flag == "-r") options.rate = parseRate(value);
                                                else if (flag == "--variant") options.variant = parseEncodeVariant(value);
                                                else if (flag == "-j") jobs = parseJobs(value);
                                                else if (value.empty()) throw UsageError("-o wants a file or folder name");
                                                else output = value;
                                            });
    const ConversionPlan plan(operands, output, ".vox", "wav2vox wants at least one WAV file");
    if (!plan.refusals().empty()) {
        ConsoleMessages::write(plan.refusals());
        return 1;
    }
    if (const std::string failure = plan.makeFolder(); !failure.empty()) {
        ConsoleMessages::write(failure);
        return 1;
    }
    return JobRunner::run(plan.jobs(), jobs, [options](const FileJob& job, int coderThreads) {
        grisp::WavToVoxOptions mine = options;
        mine.encoderThreads = coderThreads;
        return grisp::convertWavToVox(job.input, job.output, mine);
    });
}

} // namespace cli
