// Both components open their device with the same format and device number.
#include "ScriptedFixture.h"

#include <EnhWave.h>

using namespace platform;

namespace {

// A device selector and the device number that its open call must carry.
struct DeviceCase {
    TEWDev device;
    UINT number;
};

class OpenFormat : public ScriptedFixture {
protected:
    // Opens each component once and returns the two open calls (output first).
    std::vector<ScriptedWaveBackend::Call> openBoth(void (*configure)(QObject*))
    {
        // Both components are configured before they open, because the format is read at Open.
        // They are closed scope: the calls returned are copies that outlive them.
        TEnhWaveOut out;
        TEnhWaveIn in;
        configure(&out);
        configure(&in);
        out.Open();
        in.Open();
        // at(0) throws when no open call was recorded, so a missing call fails the test instead of
        // reading past the end.
        return {wave.callsNamed("waveOutOpen").at(0), wave.callsNamed("waveInOpen").at(0)};
    }
};

TEST_F(OpenFormat, DefaultsGiveOneByteFramesAt8000BytesPerSecondOnTheMapper)
{
    for (const auto& call : openBoth([](QObject*) {})) {
        SCOPED_TRACE(call.name);
        EXPECT_EQ(call.device, WAVE_MAPPER);
        EXPECT_EQ(call.format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(call.format.nChannels, 1);
        EXPECT_EQ(call.format.nSamplesPerSec, 8000u);
        EXPECT_EQ(call.format.wBitsPerSample, 8);
        EXPECT_EQ(call.format.nBlockAlign, 1);
        EXPECT_EQ(call.format.nAvgBytesPerSec, 8000u);
        EXPECT_EQ(call.format.cbSize, 0);
        EXPECT_EQ(call.flags, CALLBACK_WINDOW);
        // With CALLBACK_WINDOW the callback value is a window handle, so zero would leave the
        // device nowhere to send its messages.
        EXPECT_NE(call.callback, 0u);
    }
}

TEST_F(OpenFormat, AlignmentAndRateFollowTheProperties)
{
    // Setting properties by name lets one function configure both component types through QObject.
    const auto calls = openBoth([](QObject* component) {
        component->setProperty("channels", 2);
        component->setProperty("samples", 6000);
        component->setProperty("SampleBits", 12);  // 2 x 12 / 8 = 3, truncated
    });
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_EQ(call.format.nChannels, 2);
        EXPECT_EQ(call.format.nSamplesPerSec, 6000u);
        EXPECT_EQ(call.format.nBlockAlign, 3);
        // The byte rate builds on the truncated alignment: 3 x 6000 = 18000.
        EXPECT_EQ(call.format.nAvgBytesPerSec, 18000u);
    }
}

TEST_F(OpenFormat, DeviceSelectorMapsToDeviceNumber)
{
    // Selector 42 lies outside the named devices and is expected to fall back to the mapper.
    const DeviceCase cases[] = {{wvMapper, WAVE_MAPPER}, {wvDevice0, 0}, {wvDevice3, 3}, {wvDevice9, 9},
                                {TEWDev(42), WAVE_MAPPER}};
    for (const DeviceCase& c : cases) {
        // Without this, at(0) would return the first round's call in every later round.
        wave.clearCalls();
        TEnhWaveOut out;
        TEnhWaveIn in;
        out.setDevice(c.device);
        in.setDevice(c.device);
        out.Open();
        in.Open();
        EXPECT_EQ(wave.callsNamed("waveOutOpen").at(0).device, c.number) << int(c.device);
        EXPECT_EQ(wave.callsNamed("waveInOpen").at(0).device, c.number) << int(c.device);
    }
}

TEST_F(OpenFormat, SettersOnAnOpenDeviceWaitForTheNextOpen)
{
    TEnhWaveOut out;
    TEnhWaveIn in;
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(in.Open());
    // Messages pending from the two opens are handled before the count is taken, so they cannot be
    // mistaken for an effect of the setters.
    pump();
    const size_t before = wave.calls().size();
    for (QObject* component : {static_cast<QObject*>(&out), static_cast<QObject*>(&in)}) {
        component->setProperty("samples", 6000);
        component->setProperty("channels", 2);
        component->setProperty("device", QVariant::fromValue(wvDevice2));
    }
    in.setBufferSize(512);
    in.setMaxBuffers(3);
    // The setters may not reach the device at all, yet the getters show the new values at once.
    EXPECT_EQ(wave.calls().size(), before);
    EXPECT_EQ(out.samples(), 6000);
    EXPECT_EQ(in.device(), wvDevice2);

    // No Close comes first: Open on an already open component must issue a new open call, which
    // back() then picks.
    out.Open();
    in.Open();
    pump();
    EXPECT_EQ(wave.callsNamed("waveOutOpen").back().format.nSamplesPerSec, 6000u);
    EXPECT_EQ(wave.callsNamed("waveOutOpen").back().device, 2u);
    EXPECT_EQ(wave.callsNamed("waveInOpen").back().format.nChannels, 2);
    // The recorder queues as many buffers as setMaxBuffers asked for, each of the size set before
    // this open.
    EXPECT_EQ(wave.queuedInput().size(), 3u);
    EXPECT_EQ(wave.queuedInput().front()->dwBufferLength, 512u);
}

TEST_F(OpenFormat, DeviceIdShowsTheLastHandle)
{
    TEnhWaveOut out;
    EXPECT_EQ(out.DeviceID(), 0);
    ASSERT_TRUE(out.Open());
    const int32_t handle = out.DeviceID();
    EXPECT_NE(handle, 0);
    out.Close();
    EXPECT_FALSE(out.Active());
    // The handle stays readable after Close, so a nonzero DeviceID does not mean the device is
    // open; Active tells that.
    EXPECT_EQ(out.DeviceID(), handle);
}

TEST_F(OpenFormat, UnknownDeviceFailsTheOpen)
{
    // Two devices have the numbers 0 and 1, so number 3 does not exist in either direction.
    wave.setDeviceCount(2, 2);
    TEnhWaveOut out;
    TEnhWaveIn in;
    out.setDevice(wvDevice3);
    in.setDevice(wvDevice3);
    EXPECT_FALSE(out.Open());
    EXPECT_FALSE(out.Active());
    EXPECT_FALSE(in.Open());
    EXPECT_FALSE(in.Active());
}

} // namespace
