// The waveform audio components: TEnhWaveIn records, TEnhWaveOut plays.
#pragma once

#include "EnhWaveTypes.h"
#include "TEnhWaveIn.h"
#include "TEnhWaveOut.h"
