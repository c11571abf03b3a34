/*
 * Splits a mask list into patterns once, at construction, and tests each name against them until
 * one fits. A catch-all pattern or an empty list sets a flag that skips this search.
 */
#include "FileMask.h"

namespace platform {
namespace {

// Wildcard match of a whole name, ignoring case. Iterative, with one backtrack point for the
// last "*", so long names cannot make it slow.
bool wildcardMatch(const QString& pattern, const QString& name)
{
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
                   && (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // The last star takes one more character and matching resumes behind it: "*ab" on
            // "aab" fails at the second a, then fits with the star holding the first.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

} // namespace

FileMask::FileMask(const QString& masks)
{
    for (const QString& part : masks.split(u';', Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (pattern.isEmpty()) continue;
        // Matched literally, "*.*" would reject a name without a dot, such as "README".
        if (pattern == u"*.*" || pattern == u"*") matchesAll_ = true;
        patterns_.append(pattern);
    }
    if (patterns_.isEmpty()) matchesAll_ = true;
}

bool FileMask::matches(const QString& fileName) const
{
    if (matchesAll_) return true;
    for (const QString& pattern : patterns_) {
        if (wildcardMatch(pattern, fileName)) return true;
    }
    return false;
}

} // namespace platform
