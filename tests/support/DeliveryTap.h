// Sees every buffer a recorder hands to its data handler: it wraps the handler installed by
// StartRecording, keeps a copy of each delivery and passes it on unchanged. What the file must
// then hold follows from the deliveries alone.
#pragma once

#include "EnhWave.h"

#include <QByteArray>
#include <QList>

namespace faults {

class DeliveryTap {
public:
    // Wraps waveIn's current OnData; install it after StartRecording.
    explicit DeliveryTap(TEnhWaveIn& waveIn);

    const QList<QByteArray>& deliveries() const { return deliveries_; }
    QByteArray all() const; // the deliveries one after another
    int total() const;

    // What a recording file holds after these deliveries: each delivery without its odd last
    // byte, as ADPCM of one continuous stream or, raw, as the bytes themselves.
    QByteArray expectedFile(bool raw) const;

private:
    QList<QByteArray> deliveries_;
};

} // namespace faults
