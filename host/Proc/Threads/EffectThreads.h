#pragma once

namespace Tramid::Proc {

// How many threads an effect may use for one frame, set by the host for the
// whole process: 0 lets the effects choose (at most one per processor core),
// 1 keeps every frame on the calling thread. Effects read it when they build
// their processing state, so a change applies from the next rebuild on.
void SetEffectThreads(int count);
int GetEffectThreads();
// The limit in force: the host's setting, or one per processor core for 0.
int EffectThreadLimit();

}  // namespace Tramid::Proc
