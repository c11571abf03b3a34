// A file name given as bytes, as the Qt components take it: valid UTF-8 as text, any other byte b
// as the lone code unit 0xDC00 + b, which fileNameBytes() (FileNames.h) turns back into b. So a
// name that is not valid UTF-8 reaches the system calls as the bytes the user gave.
#pragma once

#include <QString>
#include <string>

namespace cli {

QString fileNameText(const std::string& bytes);

} // namespace cli
