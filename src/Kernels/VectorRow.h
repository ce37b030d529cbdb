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

// Internal linkage, so that a file built for AVX2 shares no code with the
// others.
namespace {

template <class V>
EFFECTSFF_ALWAYS_INLINE void StoreBlock(uint8_t* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// A zero-padded stack copy of a row shorter than a block.
template <class T, size_t BLOCK>
struct Tail {
    alignas(BLOCK) uint8_t bytes[BLOCK * sizeof(T)] = {};

    Tail(const T* from, size_t count) { std::memcpy(bytes, from, count * sizeof(T)); }
    const T* get() const { return reinterpret_cast<const T*>(bytes); }
};

// Runs block(inputs at x...) -> one vector of destination bytes over a row of
// n destination bytes. Each input advances one element per destination byte
// (a Weight16 input two bytes), and each destination byte depends only on the
// inputs at its own position (its own pixel for the packed kernels, whose
// rows are whole pixels of 4 bytes). The destination may be one of the inputs
// (exact overlap): a block reads its inputs before its result is stored.
//
// The last block ends at the row's end. It is computed before the loop, from
// inputs no block has written yet, and stored after it, over the bytes the
// loop wrote with the same values: no read past the row (the last row of a
// tight buffer ends at the width), no copy, safe in place. Rows shorter than
// a block go through zero-padded stack copies.
template <class Block, class... In>
EFFECTSFF_ALWAYS_INLINE void VectorRow(size_t n, uint8_t* dst, Block block, const In*... in) {
    using V = decltype(block(in...));
    constexpr size_t BLOCK = sizeof(V);
    if (n < BLOCK) {
        alignas(BLOCK) uint8_t out[BLOCK];
        StoreBlock(out, block(Tail<In, BLOCK>(in, n).get()...));
        std::memcpy(dst, out, n);
        return;
    }
    const size_t last = n - BLOCK;
    const V tail = block((in + last)...);
    for (size_t x = 0; x < last; x += BLOCK) {
        StoreBlock(dst + x, block((in + x)...));
    }
    StoreBlock(dst + last, tail);
}

}  // namespace
}  // namespace EffectsFFKernels
