/*
 * Appends each delivery to a list from inside the OnData callback and later works out the joined
 * bytes, their count and the expected file from that list.
 */
#include "DeliveryTap.h"

#include "Adpcm.h"
#include "AdpcmReference.h"

namespace faults {

DeliveryTap::DeliveryTap(TEnhWaveIn& waveIn)
{
    TEWDataEvent handler = waveIn.OnData;
    // The lambda captures this and stays in OnData, so the tap must outlive the last delivery.
    waveIn.OnData = [this, handler](QObject* sender, const uint8_t* data, int32_t size) {
        deliveries_.append(QByteArray(reinterpret_cast<const char*>(data), size));
        if (handler) handler(sender, data, size);
    };
}

QByteArray DeliveryTap::all() const
{
    QByteArray out;
    for (const QByteArray& d : deliveries_) out += d;
    return out;
}

int DeliveryTap::total() const
{
    int n = 0;
    for (const QByteArray& d : deliveries_) n += static_cast<int>(d.size());
    return n;
}

QByteArray DeliveryTap::expectedFile(bool raw) const
{
    QByteArray out;
    // Declared outside the loop, so the coder goes on from where the previous delivery left it.
    AdpcmState state;
    for (const QByteArray& d : deliveries_) {
        const int even = static_cast<int>(d.size()) & ~1;
        if (raw) {
            out += d.left(even);
            continue;
        }
        // The last delivery's odd sample ends an ADPCM file: coded, then coded once more.
        const bool last = &d == &deliveries_.back();
        // Two samples make one code byte: 5 bytes give 3 code bytes in the last delivery, but 2 in
        // an earlier one.
        const QByteArray samples = last && d.size() % 2 ? d + d.back() : d.left(even);
        QByteArray code(samples.size() / 2, '\0');
        reference::EncodeBlock(reinterpret_cast<const uint8_t*>(samples.constData()),
                               reinterpret_cast<uint8_t*>(code.data()), state, static_cast<int32_t>(samples.size()));
        out += code;
    }
    return out;
}

} // namespace faults
