/*
 * Reports the kind, format and loudness of the named files. InfoCommand::run() turns the arguments
 * into report options, then takes the files in order: grisp::reportOn() fills a FileReport, and
 * jsonLine() or textLine() makes one line of it for standard output. Both writers share the
 * helpers for numbers, levels and variants, so the two forms agree on digits and names. A file
 * that fails leaves no line there and sets the exit status, and the loop goes on.
 */
#include "InfoCommand.h"

#include "ConsoleMessages.h"
#include "FileReport.h"
#include "JsonText.h"
#include "Options.h"
#include "VoxCodings.h"

#include <cstdio>

namespace cli {

namespace {

// A result past 63 characters is cut by snprintf, not written beyond the buffer.
std::string number(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A level in dBFS; minus infinity (all silence) is null in JSON.
std::string decibels(const std::optional<double>& level, bool json)
{
    // JSON has no notation for infinity, so the missing level needs a different word in each form;
    // a present one is printed alike, -3.014 as -3.01.
    if (!level) return json ? "null" : "-inf";
    return number("%.2f", *level);
}

const char* variantName(AdpcmVariant variant)
{
    return variant == AdpcmVariant::Rounded ? "rounded" : "dialogic";
}

std::string kindName(const grisp::FileReport& report)
{
    // The WAV test comes first, so the coding table is only asked about a report that is no WAV.
    return report.wav ? "wav" : std::string(grisp::codingOf(report.kind)->name);
}

std::string formatName(const grisp::WavFormatInfo& format)
{
    // The tags are those of the WAV format chunk; one not listed, 1 included, reads as PCM.
    switch (format.tag) {
    case 3: return "float";
    case 6: return "A-law";
    case 7: return "mu-law";
    default: return "PCM";
    }
}

std::string jsonLine(const std::string& file, const grisp::FileReport& report)
{
    const grisp::Levels& levels = report.levels;
    // Only the file name can hold arbitrary bytes, so it alone goes through jsonString(); the kind
    // and the variant come from the program's own names.
    std::string line = "{\"file\": " + jsonString(file) + ", \"kind\": \"" + kindName(report) + "\", \"variant\": ";
    line += report.variant ? "\"" + std::string(variantName(*report.variant)) + "\"" : "null";
    line += ", \"rate\": " + std::to_string(report.rate) + ", \"samples\": " + std::to_string(levels.samples);
    // The cast makes this a floating division: 12000 samples at 8000 per second give 1.500, where
    // whole numbers would give 1.
    line += ", \"seconds\": " + number("%.3f", static_cast<double>(levels.samples) / report.rate);
    line += ", \"peak_dbfs\": " + decibels(levels.peakDbfs, true) + ", \"rms_dbfs\": " + decibels(levels.rmsDbfs, true);
    line += ", \"dc\": " + number("%.6f", levels.dc) + ", \"clipped\": " + number("%.6f", levels.clipped);
    line += ", \"silent\": " + number("%.4f", levels.silent);
    if (report.format) {
        const grisp::WavFormatInfo& format = *report.format;
        line += ", \"format\": {\"tag\": " + std::to_string(format.tag) + ", \"bits\": " + std::to_string(format.bits);
        line += ", \"channels\": " + std::to_string(format.channels) + ", \"rate\": " + std::to_string(format.rate) + "}";
    }
    return line + "}\n";
}

std::string textLine(const std::string& file, const grisp::FileReport& report)
{
    const grisp::Levels& levels = report.levels;
    std::string line = file + ": ";
    if (report.format) {
        const grisp::WavFormatInfo& format = *report.format;
        line += "WAV (" + formatName(format) + " " + std::to_string(format.bits) + "-bit, " +
                std::to_string(format.channels) + (format.channels == 1 ? " channel" : " channels") + ")";
    } else {
        line += std::string(grisp::codingOf(report.kind)->description);
        if (report.variant) line += std::string(" (") + variantName(*report.variant) + ")";
    }
    line += ", " + std::to_string(report.rate) + " per second, " + std::to_string(levels.samples) + " samples, " +
            number("%.3f", static_cast<double>(levels.samples) / report.rate) + " s; peak " +
            decibels(levels.peakDbfs, false) + " dBFS, RMS " + decibels(levels.rmsDbfs, false) + " dBFS, DC " +
            number("%.6f", levels.dc) + ", clipped " + number("%.6f", levels.clipped) + ", silent " +
            number("%.4f", levels.silent);
    return line + "\n";
}

} // namespace

std::string InfoCommand::details() const
{
    return "  --json              one JSON object per file and line (keys file, kind, variant, rate,\n"
           "                      samples, seconds, peak_dbfs, rms_dbfs, dc, clipped, silent, and\n"
           "                      format for a WAV)\n"
           "  -m, --mode MODE     how a VOX file's bytes are taken (default auto: ADPCM or PCM\n"
           "                      guessed, a WAV file read as one)\n"
           "  -r, --rate RATE     a VOX file's samples per second, 1000 to 48000 (default 8000)\n"
           "  --variant VARIANT   the ADPCM reconstruction: dialogic, rounded or auto (default)\n"
           "  Levels are of the 16-bit decoding, at full scale 1: peak and RMS in dBFS, DC as the\n"
           "  mean sample, clipped as the share of samples at the scale's ends, silent as the share\n"
           "  in 20 ms stretches below -50 dBFS. FILE may be - for standard input.\n";
}

int InfoCommand::run(const Arguments& arguments)
{
    grisp::ReportOptions options;
    bool json = false;
    const std::vector<OptionRule> rules{{"--json", false}, {"-m", true}, {"-r", true}, {"--variant", true}};
    // The last branch takes --variant without testing for it, which holds as long as rules lists
    // just these four; a new rule needs its own test above it. A repeated option overwrites the
    // earlier value.
    const Arguments files = parseOptions(arguments, rules, [&](const std::string& flag, const std::string& value) {
        if (flag == "--json") json = true;
        else if (flag == "-m") options.kind = parseMode(value);
        else if (flag == "-r") options.rate = parseRate(value);
        else options.variant = parseDecodeVariant(value);
    });
    if (files.empty()) throw UsageError("info wants at least one file");
    int status = 0;
    for (const std::string& file : files) {
        // Made anew for each file, so an optional part, such as the format of a WAV, cannot carry
        // over to the next.
        grisp::FileReport report;
        const grisp::Result result = grisp::reportOn(file, options, report);
        if (!result) {
            // A later success leaves this as it is; after several failures the status is that of
            // the last one.
            status = ConsoleMessages::status(result);
            continue;
        }
        const std::string line = json ? jsonLine(file, report) : textLine(file, report);
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return status;
}

} // namespace cli
