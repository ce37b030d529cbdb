#pragma once
// Ctrl-C during a run: a flag that reading, the commands and libavformat's
// blocking calls poll, so that a run stops at a frame boundary.

namespace effectsff {

void InstallInterruptHandler();
bool Interrupted();
// libavformat's interrupt callback: 1 once interrupted.
int InterruptCallback(void*);

}  // namespace effectsff
