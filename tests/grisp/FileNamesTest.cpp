/*
 * Runs ChangeFileExt over a table of paths, asking for .vox each time.
 */
#include "FileNames.h"

#include <gtest/gtest.h>

TEST(ChangeFileExt, ReplacesTheLastComponentsExtensionOrAppends)
{
    // A dot counts only after the last slash, so "dir.d/" gains .vox, while ".profile" is all
    // extension and is replaced whole.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"/music/call.wav", "/music/call.vox"},
        {"call", "call.vox"},
        {"call.", "call.vox"},
        {"a.tar.gz", "a.tar.vox"},
        {"/dir.d/call", "/dir.d/call.vox"},
        {"dir.d/", "dir.d/.vox"},
        {".profile", ".vox"},
        {"", ".vox"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeFileExt(QString::fromUtf8(c.name), QStringLiteral(".vox")), QString::fromUtf8(c.expected))
            << c.name;
}
