#pragma once
// What the fuzz target tells its replay besides running an input.

// The pictures and buffers the effect made itself (not passed through)
// during the last input run.
unsigned FuzzOwnOutputs();
