#pragma once
// Signals that stop a run at a frame boundary, polled by reading, the
// commands and libavformat's blocking calls. Ctrl-C (SIGINT) stops early
// and keeps what was made; SIGTERM and SIGHUP stop and discard it, so that
// a killed run leaves neither a partial output nor a temporary file.

namespace effectsff {

void InstallInterruptHandler();
// Any of the three was received.
bool Interrupted();
// SIGTERM or SIGHUP when one was received, else 0.
int TerminatingSignal();
// The one line and exit status of a run stopped by TerminatingSignal().
int ReportTerminated();
// libavformat's interrupt callback: 1 once interrupted.
int InterruptCallback(void*);

}  // namespace effectsff
