// The times of the program's start-up phases, for finding out where a slow
// start goes: when the environment variable VZ_STARTUP_TRACE names a file,
// the first time each phase is reached one line is appended to it,
//   <phase> <milliseconds since 1970-01-01 UTC, with fractions>
// (the system clock, so that a launcher can compare it with its own). The
// start-up benchmark (bench/startup_bench.py) reads it. Without the
// variable nothing is written. Any thread.
#pragma once

// Phases of the program, in the order a start reaches them.
constexpr char kPhaseProcessStart[] = "process-start";
constexpr char kPhaseSkinLoaded[] = "skin-loaded";
constexpr char kPhaseFontLoaded[] = "font-loaded";
constexpr char kPhaseFirstPaint[] = "first-paint";
constexpr char kPhaseFirstProbe[] = "first-probe-sent";
constexpr char kPhaseFirstReplyListed[] = "first-reply-listed";

// Records |phase| (one of the names above) the first time it is reached.
void MarkStartupPhase(const char* phase);
