/*
 * Translates between the words Python callers use and the core's enum values. Codings are looked
 * up in the core's table, while variants and guess words come from the constant tables below.
 * Lookups return nullopt for an unknown word and leave the refusal to the caller, which can list
 * the accepted names in its message.
 */
#include "KindNames.h"

#include "VoxCodings.h"

#include <array>
#include <utility>

namespace grisp::python {

namespace {

template <class Value, size_t N>
using Table = std::array<std::pair<const char*, Value>, N>;

constexpr const char* GuessName = "auto";
// Only decoding offers auto as a variant; an encoder has to be told which reconstruction its codes
// are for, so EncodeVariants lacks it.
constexpr Table<VariantChoice, 3> DecodeVariants{
    {{"dialogic", VariantChoice::Dialogic}, {"rounded", VariantChoice::Rounded}, {"auto", VariantChoice::Auto}}};
constexpr Table<AdpcmVariant, 2> EncodeVariants{{{"dialogic", AdpcmVariant::Dialogic}, {"rounded", AdpcmVariant::Rounded}}};
constexpr Table<VoxGuess, 7> GuessWords{{{"ADPCM", VoxGuess::Adpcm},
                                          {"PCM", VoxGuess::Pcm},
                                          {"RIFF", VoxGuess::Riff},
                                          {"ULAW", VoxGuess::Ulaw},
                                          {"ALAW", VoxGuess::Alaw},
                                          {"SLN", VoxGuess::Sln},
                                          {"GSM", VoxGuess::Gsm}}};

// Compares whole words exactly, case included: "rounded" is found, "Rounded" gives nullopt.
template <class Value, size_t N>
std::optional<Value> find(const Table<Value, N>& table, const std::string& name)
{
    for (const auto& [word, value] : table)
        if (name == word) return value;
    return std::nullopt;
}

template <class Value, size_t N>
std::vector<std::string> names(const Table<Value, N>& table)
{
    std::vector<std::string> all;
    for (const auto& row : table) all.emplace_back(row.first);
    return all;
}

} // namespace

std::optional<VoxKind> decodeKind(const std::string& name)
{
    // The guess is handled here and not in encodeKind, so encode refuses "auto": writing needs a
    // definite coding.
    if (name == GuessName) return VoxKind::Guess;
    return encodeKind(name);
}

std::optional<VoxKind> encodeKind(const std::string& name)
{
    if (const VoxCoding* coding = codingNamed(name)) return coding->kind;
    return std::nullopt;
}
std::optional<VariantChoice> decodeVariant(const std::string& name) { return find(DecodeVariants, name); }
std::optional<AdpcmVariant> encodeVariant(const std::string& name) { return find(EncodeVariants, name); }

std::vector<std::string> decodeKindNames()
{
    std::vector<std::string> all = encodeKindNames();
    all.emplace_back(GuessName);
    return all;
}

std::vector<std::string> encodeKindNames()
{
    std::vector<std::string> all;
    for (const VoxCoding& coding : voxCodings()) all.emplace_back(coding.name);
    return all;
}
std::vector<std::string> decodeVariantNames() { return names(DecodeVariants); }
std::vector<std::string> encodeVariantNames() { return names(EncodeVariants); }

std::string spelled(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t k = 0; k < names.size(); ++k) {
        // The last name is joined with " or ", the ones between with a comma: dialogic, rounded,
        // auto becomes "dialogic, rounded or auto", and two names become "dialogic or rounded". A
        // single name stands alone, and an empty list gives an empty text.
        if (k > 0) text += k + 1 == names.size() ? " or " : ", ";
        text += names[k];
    }
    return text;
}

const char* guessWord(VoxGuess guess)
{
    for (const auto& [word, value] : GuessWords)
        if (value == guess) return word;
    // Reached for a value that has no row in GuessWords.
    return "UNKNOWN";
}

} // namespace grisp::python
