// The one tail of every vector row of the kernels. Not exported.
#pragma once

#include "Kernels/PlaneWalk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace EffectsFFKernels {

// A 16-bit weight seen as two bytes, so that a weights row at any byte line
// size is a valid pointer; the vector blocks load it as bytes.
struct Weight16 {
    uint8_t bytes[2];
};

template <class V>
EFFECTSFF_ALWAYS_INLINE void StoreBlock(uint8_t* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// Runs block(inputs at x...) -> one vector of destination bytes over a row of
// n destination bytes. Each input advances one element per destination byte
// (a Weight16 input two bytes). The destination may be one of the inputs
// (exact overlap): a block reads its inputs before its result is stored.
//
// Whole blocks run in place; the last n % BLOCK bytes go through zero-padded
// stack copies, so that nothing past the row is read (the last row of a tight
// buffer ends at the width) and the bytes written are those a whole-block load
// would give.
// A zero-padded stack copy of the last `count` elements of an input row.
template <class T, size_t BLOCK>
struct Tail {
    alignas(BLOCK) uint8_t bytes[BLOCK * sizeof(T)] = {};

    Tail(const T* from, size_t count) { std::memcpy(bytes, from, count * sizeof(T)); }
    const T* get() const { return reinterpret_cast<const T*>(bytes); }
};

template <class Block, class... In>
EFFECTSFF_ALWAYS_INLINE void VectorRow(size_t n, uint8_t* dst, Block block, const In*... in) {
    using V = decltype(block(in...));
    constexpr size_t BLOCK = sizeof(V);
    const size_t whole = n & ~(BLOCK - 1);
    for (size_t x = 0; x < whole; x += BLOCK) {
        StoreBlock(dst + x, block((in + x)...));
    }
    if (const size_t rest = n - whole) {
        alignas(BLOCK) uint8_t out[BLOCK];
        StoreBlock(out, block(Tail<In, BLOCK>(in + whole, rest).get()...));
        std::memcpy(dst + whole, out, rest);
    }
}

}  // namespace EffectsFFKernels
