#pragma once

namespace effectsff {

// vid.stab (the stabilizer) runs OpenMP threads, and libgomp's default lets
// idle threads spin for a while before they sleep: between vid.stab's many
// short parallel loops they hardly ever sleep, so a run burns several times
// the processor time it needs. libgomp reads OMP_WAIT_POLICY once, as it
// loads, before main and before any function of ours could set it, so when
// the user chose no policy the tool starts itself again with the passive one
// (the same process, arguments and streams). Returns only when it did not.
void PassiveOpenMPWaits(char** argv);

}  // namespace effectsff
