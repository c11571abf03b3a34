// Which losses of a sound device are told to the user: one "Sound device lost" per outage, however
// many streams it ends.
//
// An outage (the server dying or stalling, a headset with both a sink and a source unplugged)
// ends every stream on it, each reporting on its own, one after the other. The devices still
// open when a loss is first told are taken as lost with it: their own losses, arriving within
// SoundTiming::OutageMilliseconds, are not told again. A device closed in order since, or a loss
// arriving later, is told as a new outage.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <initializer_list>
#include <vector>

namespace grisp {

class LossReports {
public:
    // device was lost; stillOpen: the other devices open now (null entries are passed over).
    // True when this loss is to be told.
    bool lost(const QObject* device, std::initializer_list<const QObject*> stillOpen);
    // device closed in order: a loss of it later belongs to no earlier outage.
    void closed(const QObject* device);

private:
    std::vector<const QObject*> covered_; // compared, never used: a device may be gone by then
    QElapsedTimer told_;
};

} // namespace grisp
