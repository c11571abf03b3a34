// grisp classify FILE...: prints the guessed kind of each file.
#pragma once

#include "Command.h"

namespace cli {

class ClassifyCommand : public Command {
public:
    std::string name() const override { return "classify"; }
    std::string synopsis() const override { return "classify FILE..."; }
    std::string details() const override;
    int run(const Arguments& arguments) override;
};

} // namespace cli
