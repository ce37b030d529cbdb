#pragma once
// glog's lines, the library's and the tool's, as the tool prints them on
// standard error: every line from -v 1 on; otherwise each line once per run
// (an effect may say the same on every frame), and with -q only warnings
// and errors.

namespace effectsff {

// Takes glog's printing over; before anything is logged.
void PrintLogLinesOnce();
// -q: information lines are dropped unless -v asks for them.
void QuietLogLines(bool quiet);

}  // namespace effectsff
