// The times of the program's start-up phases and of its first cast, for
// finding out where a slow start goes: when the environment variable
// VZ_STARTUP_TRACE names a file,
// the first time each phase is reached one line is appended to it,
//   <phase> <milliseconds since 1970-01-01 UTC, with fractions>
// (the system clock, so that a launcher can compare it with its own). The
// start-up and cast-start benchmarks (bench/startup_bench.py,
// bench/cast_start_bench.py) read it. Without the
// variable nothing is written. Any thread.
#pragma once

// Phases of the program, in the order a start reaches them.
constexpr char kPhaseProcessStart[] = "process-start";
constexpr char kPhaseSkinLoaded[] = "skin-loaded";
constexpr char kPhaseFontLoaded[] = "font-loaded";
constexpr char kPhaseFirstPaint[] = "first-paint";
constexpr char kPhaseFirstProbe[] = "first-probe-sent";
constexpr char kPhaseFirstReplyListed[] = "first-reply-listed";

// Phases of a cast, from the click on the desktop cast's start button to the
// first picture on its way to the receiver. Each click starts them anew
// (RestartCastPhases), so every cast of a run is traced.
constexpr char kPhaseCastClick[] = "cast-click";                  // the page's click handler
constexpr char kPhaseCastStartThread[] = "cast-start-thread";     // the start thread runs
constexpr char kPhaseCastCodeChecked[] = "cast-code-checked";     // the casting code allows the start
constexpr char kPhaseCastStartRecord[] = "cast-start-record";     // RecordManager::StartRecord
constexpr char kPhaseCastRecordThread[] = "cast-record-thread";   // the record thread runs
constexpr char kPhaseCastPassStart[] = "cast-pass-start";         // the capture's pass begins
constexpr char kPhaseCastPoolReady[] = "cast-pool-ready";         // the pass's buffers are ready
constexpr char kPhaseCastGrabBegin[] = "cast-grab-begin";         // the first screen read begins
constexpr char kPhaseCastFirstGrab[] = "cast-first-grab";         // the first picture grabbed
constexpr char kPhaseCastEncoderOpen[] = "cast-encoder-open";     // the encoder is open
constexpr char kPhaseCastMirrorStart[] = "cast-mirror-start-sent";
constexpr char kPhaseCastReceiverAnswer[] = "cast-receiver-answer";
constexpr char kPhaseCastFirstEncoded[] = "cast-first-encoded";
constexpr char kPhaseCastFirstSent[] = "cast-first-picture-sent";

// Records |phase| (one of the names above) the first time it is reached.
void MarkStartupPhase(const char* phase);

// Lets the cast phases be recorded again, each the first time it is reached
// from now on.
void RestartCastPhases();
