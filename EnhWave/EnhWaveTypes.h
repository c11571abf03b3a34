// The types shared by the wave components.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

// Which device a wave component opens: the system's default, or device 0...9 of its list.
enum TEWDev : uint8_t {
    wvMapper,
    wvDevice0,
    wvDevice1,
    wvDevice2,
    wvDevice3,
    wvDevice4,
    wvDevice5,
    wvDevice6,
    wvDevice7,
    wvDevice8,
    wvDevice9
};

// Buffers a recorder keeps in circulation (1...9) and the bytes in each.
using TEWIBuffers = uint8_t;
using TEWIBufferSize = int32_t;

// Events: called only when set, with the component as sender. The data of a data event are
// valid only during the call.
using TNotifyEvent = std::function<void(QObject* sender)>;
using TEWDataEvent = std::function<void(QObject* sender, const uint8_t* data, int32_t size)>;
