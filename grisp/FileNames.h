// File-name helpers shared by the window and the command line.
#pragma once

#include <QString>
#include <string>

// Replaces the extension of name (the part from the last dot of its last path component, which
// follows the last "/") with extension, which includes its dot; appends extension when the last
// component has no dot.
QString ChangeFileExt(const QString& name, const QString& extension);

// The bytes of a file name for the system calls. A lone code unit 0xDC80..0xDCFF stands for a
// byte that was not valid UTF-8 where the name came from (the command line keeps such bytes so),
// and becomes that byte again; the rest is UTF-8. So any name that exists can be opened.
std::string fileNameBytes(const QString& name);
