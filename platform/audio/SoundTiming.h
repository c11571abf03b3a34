// The timing constants of the libpulse backend, in one place: how much sound the server holds,
// how often the streams are looked after, and how a lost server is found again.
//
// The chain from a lost device to TGrisper::deviceLost is in docs/architecture.md ("Losing the
// sound server"); these are its numbers.
#pragma once

namespace platform::SoundTiming {

// Playback: the stream asks the server to hold this much sound (tlength), starts only once it is
// all there (prebuf: the feeder tops the stream up with silence after the last block, so it is at
// once) and asks for more in steps of MinRequestMilliseconds, without latency adjustment: the
// sink may then run up to tlength less two requests ahead of what is heard. That is more than the
// 2 s a PulseAudio null sink runs at when idle, rendering that far ahead into silence: a sink
// rewinds for a new stream only as far as the lowest latency asked of it, so a stream asking for
// tens of milliseconds waited behind the rest of that silence (docs/performance.md), while this one has
// it all rewound and is heard at once. Starting from a full buffer, the sink takes it in one piece
// and its latency report for the stream covers everything it has read (a stream that started with
// a little and grew made it read in pieces, with rewinds between, and report too little: done
// reports then ran ahead). Done reports follow that report (PulseWaveOutput); a stop drops the
// stream with what the server holds. A sink that another stream or a recording of its monitor holds
// at a lower latency runs at that one.
constexpr int PlaybackBufferMilliseconds = 2100;
constexpr int MinRequestMilliseconds = 10;
// A block queued after the silence that follows the last one is written over that silence, but
// not over its first this-many milliseconds past what has been heard: the sink may be playing
// that part already (PipeWire's graph has taken it).
constexpr int RewriteMarginMilliseconds = 50;
// Capture: the server hands recorded sound over in fragments of this length, so a stop finds all
// but this much of what was captured before it already in hand.
constexpr int CaptureFragmentMilliseconds = 20;
// Captured sound that finds no buffer queued is held this long at most; what comes on top waits
// in the stream (whose own buffer the server sizes) until a buffer is queued again, so a burst of
// what a stalled server caught up on is not dropped.
constexpr int HeldCaptureMilliseconds = 2000;
// A capture that delivers nothing for this long while the server answers has lost its source.
// A stalled server (stopped, starved of processor time) answers nothing, and its stall counts
// only up to AnswerMilliseconds: a stall it recovers from loses no recording.
constexpr int SilentSourceMilliseconds = 5000;
// While a stream is connected the server is asked which device the stream is on, this often.
// The answer says whether the server still answers, and whether the stream is on a device at all.
constexpr int AskMilliseconds = 200;
// A question unanswered this long: the server has stalled, for now.
constexpr int AnswerMilliseconds = 1000;
// A server that has given no answer for this long has lost the stream.
constexpr int NoAnswerMilliseconds = 30000;
// A stream the server says is on no device for this long has lost its device (PipeWire leaves a
// default-device stream there when its device goes and no other is left); shorter, it is taken
// as a move still under way.
constexpr int NoDeviceMilliseconds = 300;
// How often the feeder thread hands back blocks that have been heard and tops the stream up.
constexpr int TickMilliseconds = 5;
// The streams one outage ends (the server dying or stalling, a device with both directions going)
// report their losses within this long of each other; they are told as one.
constexpr int OutageMilliseconds = 2000;
// The first use of sound waits this long at most for the server to answer (the connection and
// its device lists); an open while the server is away waits as long for a retry it starts.
constexpr int ConnectWaitMilliseconds = 1500;
// While the server is away the connection is tried again this often, in the background.
constexpr int ReconnectMilliseconds = 250;

} // namespace platform::SoundTiming
