/*
 * Opens wave streams on the sound server and answers questions about its devices from the lists
 * PulseConnection holds. Device queries first call connect(), which may wait for the server, then
 * read the lists under the connection's lock. Events from the server's thread are posted through
 * relay_ to the UI thread, where failStreams or the task posted by reportLost fails the streams
 * concerned; only deviceRemoved is handled directly in the server's thread.
 */
#include "PulseWaveBackend.h"

#include "PulseConnection.h"
#include "PulseWaveInput.h"
#include "PulseWaveOutput.h"

#include <QMetaObject>

#include <vector>

namespace platform {

namespace {

// Lets the static reportLost find the backend; null while there is none.
PulseWaveBackend* theBackend = nullptr;

} // namespace

PulseWaveBackend::PulseWaveBackend()
{
    theBackend = this;
    PulseConnection& connection = PulseConnection::instance();
    // The server's thread calls these handlers with the lock held, so they are set and cleared
    // under it.
    PulseConnection::Lock lock(connection);
    // Both run in the server's thread: the work is done in the UI thread, in turn with the
    // notifications already posted.
    connection.lostHandler = [this] {
        QMetaObject::invokeMethod(&relay_, [this] { failStreams(false); }, Qt::QueuedConnection);
    };
    connection.deviceRemoved = [](Direction direction, uint32_t index) {
        PulseWaveStream::deviceRemoved(direction, index);
    };
    connection.devicesChanged = [this] {
        QMetaObject::invokeMethod(&relay_, [this] { failStreams(true); }, Qt::QueuedConnection);
    };
}

PulseWaveBackend::~PulseWaveBackend()
{
    PulseConnection& connection = PulseConnection::instance();
    // Once the lock is obtained no handler is running, and after they are cleared none can start
    // with a dangling this. Tasks already queued for relay_ are discarded when it is destroyed.
    PulseConnection::Lock lock(connection);
    connection.lostHandler = nullptr;
    connection.devicesChanged = nullptr;
    connection.deviceRemoved = nullptr;
    theBackend = nullptr;
}

void PulseWaveBackend::reportLost(int32_t handle)
{
    PulseWaveBackend* backend = theBackend;
    if (!backend)
        return;
    // The handle is posted instead of a pointer, since the stream may be closed before the task
    // runs; a handle that is no longer found is skipped. It does not tell its direction, so both
    // are tried.
    QMetaObject::invokeMethod(&backend->relay_, [backend, handle] {
        for (Direction direction : {Direction::Output, Direction::Input})
            if (auto* stream = static_cast<PulseWaveStream*>(backend->streams().find(handle, direction)))
                stream->fail();
    }, Qt::QueuedConnection);
}

void PulseWaveBackend::failStreams(bool onlyGoneDevices)
{
    // Streams are collected first and failed after the lock is released, so nothing fail() does
    // happens while the table is being walked or the lock is held.
    std::vector<PulseWaveStream*> lost;
    {
        PulseConnection& connection = PulseConnection::instance();
        PulseConnection::Lock lock(connection);
        streams().forEach([&](WaveStream& stream) {
            auto& pulse = static_cast<PulseWaveStream&>(stream);
            // Dead streams are skipped so that none is failed twice. The lists are empty while the
            // server is away and then say nothing about a single device, hence the ready() test.
            if (!pulse.dead() && (!onlyGoneDevices || (connection.ready() && pulse.deviceGone(connection.devices()))))
                lost.push_back(&pulse);
        });
    }
    for (PulseWaveStream* stream : lost)
        stream->fail();
}

bool PulseWaveBackend::serverReachable()
{
    return PulseConnection::instance().connect();
}

bool PulseWaveBackend::hasDevice(Direction direction, UINT device)
{
    PulseConnection& connection = PulseConnection::instance();
    if (!connection.connect())
        return false;
    PulseConnection::Lock lock(connection);
    const auto& list = connection.devices().of(direction);
    // WAVE_MAPPER is the highest UINT value and would fail the range test, so it is handled first.
    // With two sinks, devices 0 and 1 exist and 2 does not.
    return device == WAVE_MAPPER ? !list.empty() : device < list.size();
}

MMRESULT PulseWaveBackend::open(Direction direction, UINT device, const WAVEFORMATEX& format, UtilityWindow* window,
                                int32_t& handle)
{
    const SampleLayout layout = pulseLayout(format);
    if (!layoutValid(layout))
        return WAVERR_BADFORMAT;
    PulseConnection& connection = PulseConnection::instance();
    std::string name;
    {
        // Unlike the queries, this does not wait for a connection: a server that is away fails the
        // open at once. The name is copied under the lock because the server's thread may replace
        // the lists; for WAVE_MAPPER it stays empty.
        PulseConnection::Lock lock(connection);
        if (!connection.ready())
            return MMSYSERR_BADDEVICEID;
        const auto& list = connection.devices().of(direction);
        if (device != WAVE_MAPPER) {
            if (device >= list.size())
                return MMSYSERR_BADDEVICEID;
            name = list[device].name;
        } else if (list.empty()) {
            return MMSYSERR_BADDEVICEID;
        }
    }
    if (direction == Direction::Output)
        handle = streams().add(std::make_unique<PulseWaveOutput>(direction, format, name, window));
    else
        handle = streams().add(std::make_unique<PulseWaveInput>(direction, format, name, window));
    return MMSYSERR_NOERROR;
}


UINT PulseWaveBackend::deviceCount(Direction direction)
{
    PulseConnection& connection = PulseConnection::instance();
    if (!connection.connect())
        return 0;
    PulseConnection::Lock lock(connection);
    return UINT(connection.devices().of(direction).size());
}

QString PulseWaveBackend::deviceName(Direction direction, UINT device)
{
    PulseConnection& connection = PulseConnection::instance();
    if (!connection.connect())
        return QString();
    PulseConnection::Lock lock(connection);
    const auto& list = connection.devices().of(direction);
    // WAVE_MAPPER is out of range here and gives a null string, as any unknown device does.
    return device < list.size() ? QString::fromStdString(list[device].description) : QString();
}

int PulseWaveBackend::defaultDevice(Direction direction)
{
    PulseConnection& connection = PulseConnection::instance();
    if (!connection.connect())
        return -1;
    PulseConnection::Lock lock(connection);
    const auto& list = connection.devices().of(direction);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == connection.devices().defaultOf(direction))
            return int(i);
    // Reached when the server's default name matches no entry; with sinks a, b, c and default b
    // the loop returns 1.
    return -1;
}

} // namespace platform
