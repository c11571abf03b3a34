/*
 * Turns command-line words into calls of a command's handler and a list of operands, and checks
 * the option values. parseOptions() builds getopt_long's letter string and long-name table from
 * the rules, runs it over a copy of the words, and maps each code back to its rule with ruleOf();
 * refuse() words the error for what getopt_long rejects. The parse functions for single values
 * return a checked value or throw UsageError. getopt_long keeps its position in global variables,
 * so two threads must not parse at once.
 */
#include "Options.h"

#include "Command.h"
#include "ConsoleMessages.h"
#include "NearestWord.h"
#include "VoxCodings.h"

#include <getopt.h>
#include <optional>

namespace cli {

namespace {

struct LongName {
    char letter;
    const char* name;
};
// longOptionName() looks letters up here; a letter without an entry works in its short form only.
constexpr LongName LongNames[] = {{'r', "rate"},  {'m', "mode"},   {'b', "bits"},   {'e', "encoding"},
                                  {'o', "output"}, {'j', "jobs"},   {'d', "device"}, {'t', "time"},
                                  {'q', "quiet"},  {'v', "verbose"}};

// The long options that begin with the word's name (up to its "="): the one named exactly, or
// every one it could be short for.
std::vector<std::string> longNamesFitting(const std::string& word, const std::vector<option>& table)
{
    // The word starts with --, so --var=x gives the name var.
    const size_t equals = word.find('=');
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::vector<std::string> fitting;
    for (const option& entry : table) {
        if (!entry.name) break;
        // An exact name wins over longer ones that begin with it, and drops what was collected so
        // far.
        if (entry.name == name) return {entry.name};
        if (std::string(entry.name).compare(0, name.size(), name) == 0) fitting.emplace_back(entry.name);
    }
    return fitting;
}

// The message for an option getopt_long did not take: word is the argument it stopped at.
[[noreturn]] void refuse(const std::string& word, int letter, const std::vector<option>& table)
{
    if (word.compare(0, 2, "--") == 0) {
        const std::vector<std::string> fitting = longNamesFitting(word, table);
        const std::string name = word.substr(0, word.find('='));
        // getopt_long accepts a name that fits one option, and reports a missing value by its own
        // code, so what is left is a value given to a flag.
        if (fitting.size() == 1) throw UsageError("--" + fitting[0] + " takes no value");
        if (fitting.size() > 1) {
            std::string names;
            // Three names read --a, --b or --c.
            for (size_t i = 0; i < fitting.size(); ++i)
                names += (i == 0 ? "--" : i + 1 == fitting.size() ? " or --" : ", --") + fitting[i];
            throw UsageError("option " + name + " is ambiguous: " + names);
        }
        std::vector<std::string> names;
        for (const option& entry : table)
            if (entry.name) names.push_back(std::string("--") + entry.name);
        if (const std::optional<std::string> meant = nearestWord(name, names))
            throw UsageError("unknown option " + name + "; did you mean " + *meant + "?");
        throw UsageError("unknown option " + name);
    }
    throw UsageError(std::string("unknown option -") + static_cast<char>(letter));
}

} // namespace

std::string longOptionName(const std::string& flag)
{
    if (flag.size() == 2 && flag[0] == '-')
        for (const LongName& entry : LongNames)
            if (entry.letter == flag[1]) return std::string("--") + entry.name;
    return flag;
}

std::vector<std::string> parseOptions(const std::vector<std::string>& arguments, const std::vector<OptionRule>& options,
                                      const std::function<void(const std::string& flag, const std::string& value)>& handle)
{
    // Operands come back in place, as the argument of code 1 ("-" first); ":" next makes a missing
    // value its own answer. Long options alone get codes from 256 up, by their place in options.
    std::string letters = "-:";
    std::vector<option> table;
    std::vector<std::string> longNames;
    longNames.reserve(options.size());
    for (size_t i = 0; i < options.size(); ++i) {
        const OptionRule& rule = options[i];
        const bool letter = rule.flag.size() == 2;
        // -m gets the code of its letter, 109, and a long option alone at place 3 gets 259. No
        // letter reaches 256, so ruleOf() can tell the two apart.
        const int code = letter ? rule.flag[1] : 256 + static_cast<int>(i);
        if (letter) letters += rule.flag.substr(1) + (rule.takesValue ? ":" : "");
        // A letter with no long name comes back as the two-character flag, which leaves an empty
        // string here and no table entry.
        longNames.push_back(longOptionName(rule.flag).substr(2));
        if (longNames.back().size() > 1)
            table.push_back({nullptr, rule.takesValue ? required_argument : no_argument, nullptr, code});
    }
    // The table holds pointers into longNames, so they are set only once all the strings are in
    // place. k counts table entries alone and stays in step because both loops test the same
    // length.
    for (size_t i = 0, k = 0; i < options.size(); ++i)
        if (longNames[i].size() > 1) table[k++].name = longNames[i].c_str();
    // getopt_long finds the end of the table by this all-zero entry.
    table.push_back({nullptr, 0, nullptr, 0});
    const auto ruleOf = [&](int code) -> const OptionRule* {
        if (code >= 256) return &options[static_cast<size_t>(code - 256)];
        for (const OptionRule& rule : options)
            if (rule.flag.size() == 2 && rule.flag[1] == code) return &rule;
        return nullptr;
    };

    // getopt_long reorders its own copy of the words, behind the program's name.
    std::vector<std::string> words{"grisp"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into words, which must stay unchanged until the last operand is copied.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    std::vector<std::string> operands;
    // Keeps getopt_long from printing its own messages; the errors go out as UsageError.
    opterr = 0;
    optind = 0; // starts afresh
    for (int code; (code = getopt_long(argc, argv.data(), letters.c_str(), table.data(), nullptr)) != -1;) {
        if (code == 1) {
            operands.emplace_back(optarg);
            continue;
        }
        if (code == '?') {
            // The word it stopped at: the last one it took, unless a group of letters goes on.
            const std::string word = argv[optind - 1] ? argv[optind - 1] : "";
            const OptionRule* known = optopt ? ruleOf(optopt) : nullptr;
            // A known option gets here only as a long flag given a value, as in --json=x. optopt
            // is 0 for an unknown or ambiguous long name; otherwise it is an unknown letter, and
            // "-" in place of the word leads refuse() to its last message.
            if (known && word.compare(0, 2, "--") == 0) refuse(word, optopt, table);
            if (!optopt) refuse(word, 0, table);
            refuse("-", optopt, table);
        }
        if (code == ':') {
            handle(ruleOf(optopt)->flag, "");
            continue;
        }
        handle(ruleOf(code)->flag, optarg ? optarg : "");
    }
    // What follows -- is not returned by getopt_long as code 1 and is collected here.
    for (int i = optind; i < argc; ++i) operands.emplace_back(argv[i]);
    return operands;
}

bool takeNoteOption(const std::string& flag)
{
    if (flag == "-q") ConsoleMessages::setQuiet(true);
    else if (flag == "-v") ConsoleMessages::setVerbose(true);
    else return false;
    return true;
}

int parseWholeNumber(const std::string& flag, const std::string& value, int least, int most)
{
    const std::string wanted = flag + " wants a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    // Nine digits fit even a 32-bit long, so the sum below cannot overflow; leading zeros count
    // towards the nine.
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
        // Without last, the closing coding takes the "or"; with it, all codings are joined by
        // commas and last follows.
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
    // The text is compared whole, so 08 or +8 is refused.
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
