// The VOX player the sound fault tests drive: TGrisper itself once it plays and records. Until
// then (the build says so with GRISP_FAULTS_OWN_SOUND_SIDE) a small stand-in joins TGrisper to
// the playback and recording classes TGrisper forwards to, with the same calls.
#pragma once

#include "TGrisper.h"

#ifdef GRISP_FAULTS_OWN_SOUND_SIDE
#include "EnhWave.h"
#include "VoxPlayback.h"
#include "VoxRecording.h"

class SoundComponent : public TGrisper {
public:
    void setWaveOut(TEnhWaveOut* device) { waveOut_ = device; }
    void setWaveIn(TEnhWaveIn* device) { waveIn_ = device; }
    bool Play(const QString& name) { return playback_.play(waveOut_, name, VoxType()); }
    bool StartRecording(const QString& name, bool raw)
    {
        return recording_.start(waveIn_, name, raw,
                                [this](QObject*, const uint8_t* data, int32_t size) { recording_.data(data, size); });
    }
    void StopRecording()
    {
        if (waveIn_) recording_.stop(waveIn_);
    }

private:
    TEnhWaveOut* waveOut_ = nullptr;
    TEnhWaveIn* waveIn_ = nullptr;
    grisp::VoxPlayback playback_{[this](const QString& name, playmodes& kind) { return Classify(name, kind); }};
    grisp::VoxRecording recording_;
};
#else
using SoundComponent = TGrisper;
#endif
