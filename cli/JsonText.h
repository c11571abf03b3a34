// A file name (or any bytes) as a JSON string, quotes included. Valid UTF-8 passes as it is, with
// quotes, backslashes and control characters escaped; a byte that is not part of valid UTF-8 (a
// Latin-1 name) becomes the character of its value, \u00XX, so every line stays valid JSON.
#pragma once

#include <string>

namespace cli {

std::string jsonString(const std::string& bytes);

} // namespace cli
