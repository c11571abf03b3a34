// The timing constants of the libpulse backend, in one place: how much sound the server holds,
// how often the streams are looked after, and how a lost server is found again.
//
// The chain from a lost device to TGrisper::deviceLost is in docs/architecture.md ("Losing the
// sound server"); these are its numbers.
#pragma once

namespace platform::SoundTiming {

// Playback: the server is asked to hold this much sound ahead of what is heard (tlength) and to
// ask for more in steps of MinRequestMilliseconds. Small enough that sound starts within 50 ms of
// the first block on an idle sink, large enough to ride over a busy moment of the program.
constexpr int PlaybackTargetMilliseconds = 60;
constexpr int MinRequestMilliseconds = 10;
// Capture: the server hands recorded sound over in fragments of this length, so a stop finds all
// but this much of what was captured before it already in hand.
constexpr int CaptureFragmentMilliseconds = 20;
// Captured sound that finds no buffer queued waits this long at most for one.
constexpr int HeldCaptureMilliseconds = 2000;
// A capture that delivers nothing for this long has lost its source.
constexpr int SilentSourceMilliseconds = 5000;
// How often the feeder thread hands back blocks that have been heard and tops the stream up.
constexpr int TickMilliseconds = 5;
// The first use of sound waits this long at most for the server to answer (the connection and
// its device lists); an open while the server is away waits as long for a retry it starts.
constexpr int ConnectWaitMilliseconds = 1500;
// While the server is away the connection is tried again this often, in the background.
constexpr int ReconnectMilliseconds = 250;

} // namespace platform::SoundTiming
