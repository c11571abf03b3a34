// File-name helpers shared by the window and the command line.
#pragma once

#include <QString>

// Replaces the extension of name (the part from the last dot of its last path component, which
// follows the last "/") with extension, which includes its dot; appends extension when the last
// component has no dot.
QString ChangeFileExt(const QString& name, const QString& extension);
