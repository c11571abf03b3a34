// The main of every test program that runs Qt's event loop. The components post their device
// notifications through it, so the tests run under the guarded application object, as the
// programs do: a console one, or with GRISP_TEST_WIDGETS the window program's (offscreen unless a
// platform is named). A program that linked the sound-server support is pointed at the private
// server before main (SoundTestSupport.cpp).
#include "Application.h"
#include "SoundExit.h"

#include <gtest/gtest.h>

#ifdef GRISP_TEST_WIDGETS
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
using TestApplication = platform::GuardedApplication<QApplication>;

// Each test keeps its settings in a configuration folder of its own, so no window test sees what
// another stored (or what the user's own window remembers).
class PrivateSettings : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        folder_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_->path());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { folder_.reset(); }

    std::unique_ptr<QTemporaryDir> folder_;
};
#else
using TestApplication = platform::ConsoleApplication;
#endif

int main(int argc, char** argv)
{
#ifdef GRISP_TEST_WIDGETS
    // Widget tests draw nothing on screen; this also lets test discovery run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    ::testing::InitGoogleTest(&argc, argv);
#ifdef GRISP_TEST_WIDGETS
    ::testing::UnitTest::GetInstance()->listeners().Append(new PrivateSettings);
#endif
    int result = 0;
    {
        TestApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // After sound, leave without exit-time teardown under the sound server's thread.
    return platform::leaveAfterSound(result);
}
