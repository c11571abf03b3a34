/*
 * Reads the coding, rate and output choices, works out which file names the plan may take as
 * outputs, and passes the planned jobs to JobRunner. The coding matters twice: it goes to the
 * conversion in the options, and it picks the extension of the names the plan makes. Refusals are
 * checked before the output folder is made, so a refused command line leaves no new folder behind.
 */
#include "WavToVoxCommand.h"

#include "ConsoleMessages.h"
#include "ConversionPlan.h"
#include "Conversions.h"
#include "JobRunner.h"
#include "Options.h"
#include "VoxCodings.h"

namespace cli {

// The extensions listed here are typed by hand, while run() takes them from the coding table; a
// new coding or extension there needs a change here too.
std::string WavToVoxCommand::details() const
{
    return "  -e, --encoding CODING  the coding written: adpcm (default), pcm (8-bit PCM VOX), ulaw\n"
           "                         (mu-law), alaw (A-law), sln (16-bit linear) or gsm (GSM 06.10);\n"
           "                         the output's extension is .vox for adpcm and pcm, else .ul, .al,\n"
           "                         .sln or .gsm\n"
           "  -r, --rate RATE        resample to RATE samples per second, 1000 to 48000 (default:\n"
           "                         6000 and 8000 are kept, other rates go to 8000)\n"
           "  --variant VARIANT      the ADPCM reconstruction the codes are made for: dialogic\n"
           "                         (default) or rounded\n"
           "  -j, --jobs N           convert up to N files at once (default: as many as the files\n"
           "                         gain from, more for larger files, at most one per processor)\n"
           "  -o, --output OUT       the output of a single input, or the folder for several (OUT/ is\n"
           "                         made when missing); - for standard output\n"
           "  -q, --quiet            no notes (such as \"resampled\") and no progress; failures are\n"
           "                         still said\n"
           "  -v, --verbose          say each file converted (grisp: IN -> OUT)\n"
           "  wav2vox IN.wav OUT.vox names the output too (with -e also OUT.ul, .ulaw, .al, .alaw, .sln,\n"
           "  .raw or .gsm); - reads standard input (with -o)\n";
}

int WavToVoxCommand::run(const Arguments& arguments)
{
    grisp::WavToVoxOptions options;
    int jobs = 0;
    std::optional<std::string> output;
    // Tells an explicit -e adpcm from the default, which options.coding alone cannot do.
    bool codingNamed = false;
    std::vector<OptionRule> rules{{"-e", true}, {"-r", true}, {"--variant", true}, {"-j", true}, {"-o", true}};
    rules.insert(rules.end(), NoteOptions.begin(), NoteOptions.end());
    const Arguments operands = parseOptions(arguments, rules,
                                            [&](const std::string& flag, const std::string& value) {
                                                if (takeNoteOption(flag)) return;
                                                // The comma keeps both assignments in one branch of
                                                // the else-if chain.
                                                if (flag == "-e") options.coding = parseCoding(value), codingNamed = true;
                                                else if (flag == "-r") options.rate = parseRate(value);
                                                else if (flag == "--variant") options.variant = parseEncodeVariant(value);
                                                else if (flag == "-j") jobs = parseJobs(value);
                                                else if (value.empty()) throw UsageError("-o wants a file or folder name");
                                                else output = value;
                                            });
    // Each output gets its coding's extension; the two-name form takes any telephony extension
    // for the output once the coding is named.
    const std::string extension = "." + std::string(grisp::codingOf(options.coding)->extensions.front());
    // Stays empty without -e, so the plan is then told of no extension but the default coding's
    // own.
    std::vector<std::string> alsoOutputs;
    // Takes the extensions of every coding, not just the chosen one. The output's name does not
    // alter the coding: -e ulaw with OUT.al still writes mu-law.
    if (codingNamed)
        for (const grisp::VoxCoding& coding : grisp::voxCodings())
            for (const std::string_view other : coding.extensions) alsoOutputs.push_back("." + std::string(other));
    const ConversionPlan plan(operands, output, extension, "wav2vox wants at least one WAV file", alsoOutputs);
    // All refusals are written together and nothing is converted, even when other operands were
    // fine.
    if (!plan.refusals().empty()) {
        ConsoleMessages::write(plan.refusals());
        return 1;
    }
    if (const std::string failure = plan.makeFolder(); !failure.empty()) {
        ConsoleMessages::write(failure);
        return 1;
    }
    return JobRunner::run(plan.jobs(), jobs, [options](const FileJob& job, int coderThreads) {
        // The captured options are constant inside the job and shared by its calls, so the thread
        // count goes into a copy for each file.
        grisp::WavToVoxOptions mine = options;
        mine.encoderThreads = coderThreads;
        return grisp::convertWavToVox(job.input, job.output, mine);
    });
}

} // namespace cli
