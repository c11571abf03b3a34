// grisp classify FILE...: prints the guessed kind of each file.
#pragma once

#include "Command.h"

namespace cli {

class ClassifyCommand : public Command {
public:
    QString name() const override { return QStringLiteral("classify"); }
    QString synopsis() const override { return QStringLiteral("classify FILE..."); }
    int run(const QStringList& arguments) override;
};

} // namespace cli
