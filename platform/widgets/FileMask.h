// A list of file-name masks such as "*.vox" or "*.vox;*.wav".
//
// Matching ignores case, as users of VOX collections copied from other systems expect, and
// "*.*" matches every file, with or without a dot. "*" stands for any run of characters and "?"
// for one character. An empty list matches every file.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

class FileMask {
public:
    explicit FileMask(const QString& masks = QString());

    bool matches(const QString& fileName) const;

private:
    QStringList patterns_;
    bool matchesAll_ = false;
};

} // namespace platform
