#pragma once

#include <string>

namespace Tramid::Proc {

// How many threads an effect may use for one frame, set by the host for the
// whole process: 0 lets the effects choose (at most one per core the process
// may run on), 1 keeps every frame on the calling thread. Effects read it
// when they build their processing state, so a change applies from the next
// rebuild on.
void SetEffectThreads(int count);
int GetEffectThreads();
// The limit in force: the host's setting, or UsableCores() (asked once) for 0.
int EffectThreadLimit();

// The cores the calling thread may run on (its affinity mask), fewer when the
// process's control groups give it a smaller CPU quota (cgroup v2 cpu.max);
// at least 1. Asked anew on every call.
int UsableCores();
// Whole cores a cgroup v2 cpu.max line ("QUOTA PERIOD", "max PERIOD") allows,
// rounded up; 0 for no limit or a line it cannot read.
int CoresOfCpuMax(std::string const& line);

}  // namespace Tramid::Proc
