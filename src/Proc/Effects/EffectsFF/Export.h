#pragma once
// Marks what libEffectsFF exports; everything else is hidden.
#define EFFECTSFF_EXPORT __attribute__((visibility("default")))
