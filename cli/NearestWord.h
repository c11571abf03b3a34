// The word a mistyped one was most likely meant to be, for "did you mean ...?": the candidate
// fewest edits away (a letter added, dropped, changed, or two neighbours swapped), where that is
// few enough for a slip of the keyboard and no other candidate is as near.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

std::optional<std::string> nearestWord(const std::string& word, const std::vector<std::string>& candidates);

} // namespace cli
