// Shared by the scripted tests of the wave components: a scripted device installed for the test,
// the messages shown, and a way to let posted notifications arrive.
#pragma once

#include "WaveAudioScripted.h"

#include <Dialogs.h>

#include <QCoreApplication>
#include <QVariant>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

class ScriptedFixture : public ::testing::Test {
protected:
    ScriptedFixture() : use_(wave)
    {
        previousSink_ = platform::setMessageSink([this](const QString& text) { shown << text; });
    }
    ~ScriptedFixture() override { platform::setMessageSink(previousSink_); }

    // Delivers the notifications posted so far (and any they post in turn).
    static void pump() { QCoreApplication::processEvents(); }

    size_t count(const std::string& call) const { return wave.callsNamed(call).size(); }

    platform::ScriptedWaveBackend wave;
    QStringList shown;

private:
    platform::ScopedWaveBackend use_;
    platform::MessageSink previousSink_;
};
