#include "Options.h"

#include "Command.h"

namespace cli {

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
