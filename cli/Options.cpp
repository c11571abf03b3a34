#include "Options.h"

#include "Command.h"
#include "VoxCodings.h"

namespace cli {

std::vector<std::string> parseOptions(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& options,
                                      const std::function<void(const std::string& flag, const std::string& value)>& handle)
{
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* matched = nullptr;
        bool attached = false;
        for (const OptionSpec& option : options) {
            if (argument == option.flag) matched = &option;
            else if (option.takesValue && option.flag.size() == 2 && argument.compare(0, 2, option.flag) == 0)
                matched = &option, attached = true;
            if (matched) break;
        }
        if (!matched) throw UsageError("unknown option " + argument);
        std::string value;
        if (attached) value = argument.substr(2);
        else if (matched->takesValue && i + 1 < arguments.size()) value = arguments[++i];
        handle(matched->flag, value);
    }
    return operands;
}

int parseWholeNumber(const std::string& flag, const std::string& value, int least, int most)
{
    const std::string wanted = flag + " wants a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    if (value.empty() || value.size() > 9) throw UsageError(wanted);
    long number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') throw UsageError(wanted);
        number = number * 10 + (c - '0');
    }
    if (number < least || number > most) throw UsageError(wanted);
    return static_cast<int>(number);
}

int32_t parseRate(const std::string& value)
{
    return parseWholeNumber("-r", value, LeastRate, MostRate);
}

namespace {

// "adpcm, pcm, ulaw, alaw, sln" and the last name after "or " (after "last" when one is given).
std::string codingNames(const char* last)
{
    std::string names;
    const auto codings = grisp::voxCodings();
    for (size_t i = 0; i < codings.size(); ++i) {
        const bool final = i + 1 == codings.size() && !last;
        names += (i == 0 ? "" : final ? " or " : ", ") + std::string(codings[i].name);
    }
    return last ? names + " or " + last : names;
}

} // namespace

grisp::VoxKind parseMode(const std::string& value)
{
    if (value == "auto") return grisp::VoxKind::Guess;
    if (const grisp::VoxCoding* coding = grisp::codingNamed(value)) return coding->kind;
    throw UsageError("-m wants " + codingNames("auto"));
}

grisp::VoxKind parseCoding(const std::string& value)
{
    if (const grisp::VoxCoding* coding = grisp::codingNamed(value)) return coding->kind;
    throw UsageError("-e wants " + codingNames(nullptr));
}

int parseBits(const std::string& value)
{
    if (value == "8") return 8;
    if (value == "16") return 16;
    throw UsageError("-b wants 8 or 16");
}

grisp::VariantChoice parseDecodeVariant(const std::string& value)
{
    if (value == "dialogic") return grisp::VariantChoice::Dialogic;
    if (value == "rounded") return grisp::VariantChoice::Rounded;
    if (value == "auto") return grisp::VariantChoice::Auto;
    throw UsageError("--variant wants dialogic, rounded or auto");
}

AdpcmVariant parseEncodeVariant(const std::string& value)
{
    if (value == "dialogic") return AdpcmVariant::Dialogic;
    if (value == "rounded") return AdpcmVariant::Rounded;
    throw UsageError("--variant wants dialogic or rounded");
}

int parseJobs(const std::string& value)
{
    return parseWholeNumber("-j", value, 1, MostJobs);
}

} // namespace cli
