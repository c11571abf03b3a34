#include "VoxPlayback.h"

#include "Adpcm.h"
#include "ByteFile.h"
#include "EnhWave.h"
#include "InputBuffer.h"
#include "UnitState.h"

#include <QFile>
#include <QFileInfo>

namespace grisp {

bool VoxPlayback::play(TEnhWaveOut* waveOut, const QString& name, playmodes voxType) const
{
    if (!waveOut) return false;
    // The device is readied and silenced before the file is looked at, so a missing file
    // still stops the sound that is playing.
    if (!waveOut->Active()) waveOut->Open();
    if (waveOut->Playing()) waveOut->Reset();
    const QFileInfo info(name);
    if (!info.exists() || info.isDir()) return false;

    playmodes kind = voxType;
    if (kind == VT_EURISTIC && !classify_(name, kind)) return false;

    ByteFile file = ByteFile::openExisting(QFile::encodeName(name).toStdString(), ByteFile::Access::ReadOnly);
    InputBuffer input(file);
    AdpcmState state;
    UnitState& unit = unitState();
    constexpr int blockSize = static_cast<int>(sizeof unit.BlockBuffer);
    int n;
    do {
        n = input.read(unit.BlockBuffer, blockSize);
        if (kind == VT_ADPCM) {
            DecodeBlock(unit.BlockBuffer, unit.SampleBuffer, state, n);
            waveOut->Write(unit.SampleBuffer, 2 * n);
        } else {
            waveOut->Write(unit.BlockBuffer, n);
        }
    } while (n == blockSize); // the last block goes out even when empty
    file.close();
    return true;
}

} // namespace grisp
