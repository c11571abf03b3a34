#include "Options.h"

#include "Command.h"

#include <cstring>

namespace cli {

namespace {

// The length of the valid UTF-8 sequence at text (of left bytes), or 0 when it is not one.
int utf8Sequence(const unsigned char* text, size_t left)
{
    const unsigned char lead = text[0];
    int length;
    char32_t least;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, least = 0x10000;
    else return 0;
    if (left < static_cast<size_t>(length)) return 0;
    char32_t code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const auto* text = reinterpret_cast<const unsigned char*>(argv[i]);
        const size_t size = std::strlen(argv[i]);
        QString argument;
        for (size_t at = 0; at < size;) {
            const int length = utf8Sequence(text + at, size - at);
            if (length == 0) {
                argument += QChar(static_cast<char16_t>(0xDC00 + text[at]));
                ++at;
                continue;
            }
            argument += QString::fromUtf8(reinterpret_cast<const char*>(text + at), length);
            at += static_cast<size_t>(length);
        }
        arguments << argument;
    }
    return arguments;
}

QStringList parseOptions(const QStringList& arguments, const std::vector<OptionSpec>& options,
                         const std::function<void(const QString& flag, const QString& value)>& handle)
{
    QStringList operands;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            operands << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* matched = nullptr;
        for (const OptionSpec& option : options)
            if (argument == option.flag || (option.takesValue && argument.startsWith(option.flag)
                                            && option.flag.size() == 2))
                matched = &option;
        if (!matched) throw UsageError("unknown option");
        QString value;
        if (matched->takesValue) {
            if (argument.size() > matched->flag.size()) {
                value = argument.mid(matched->flag.size());
            } else {
                if (++i >= arguments.size()) throw UsageError("missing option value");
                value = arguments[i];
            }
        }
        handle(matched->flag, value);
    }
    return operands;
}

playmodes parseMode(const QString& value)
{
    if (value == QLatin1String("adpcm")) return VT_ADPCM;
    if (value == QLatin1String("pcm")) return VT_PCM;
    if (value == QLatin1String("auto")) return VT_EURISTIC;
    throw UsageError("bad mode");
}

int32_t parseRate(const QString& value)
{
    bool ok = false;
    const int rate = value.toInt(&ok, 10);
    if (!ok || rate <= 0 || value.startsWith(QLatin1Char('+'))) throw UsageError("bad rate");
    return rate;
}

} // namespace cli
