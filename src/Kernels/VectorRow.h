// The one tail of every vector row of the kernels. Not exported.
#pragma once

#include "Kernels/PlaneWalk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The operations of one vector width: P the intrinsics' prefix (_mm,
// _mm256), SI their suffix for whole registers (si128, si256). The blends'
// files add LoadWeights to the ops they stamp out.
#define EFFECTSFF_VECTOR_OPS(NAME, VECTOR, P, SI)                                                 \
    struct NAME {                                                                                 \
        using V = VECTOR;                                                                         \
        static V Load(const uint8_t* p) { return P##_loadu_##SI(reinterpret_cast<const V*>(p)); } \
        /* Keeps v in a register: its uses cannot be folded into loads. */                        \
        static void Pin(V& v) { __asm__("" : "+v"(v)); }                                          \
        static V Zero() { return P##_setzero_##SI(); }                                            \
        static V Set16(short v) { return P##_set1_epi16(v); }                                     \
        static V Set32(int v) { return P##_set1_epi32(v); }                                       \
        static V And(V a, V b) { return P##_and_##SI(a, b); }                                     \
        static V Xor(V a, V b) { return P##_xor_##SI(a, b); }                                     \
        static V Sub8(V a, V b) { return P##_sub_epi8(a, b); }                                    \
        static V Avg8(V a, V b) { return P##_avg_epu8(a, b); }                                    \
        static V Or(V a, V b) { return P##_or_##SI(a, b); }                                       \
        static V Add8(V a, V b) { return P##_add_epi8(a, b); }                                    \
        static V Add16(V a, V b) { return P##_add_epi16(a, b); }                                  \
        static V Sub16(V a, V b) { return P##_sub_epi16(a, b); }                                  \
        static V Add32(V a, V b) { return P##_add_epi32(a, b); }                                  \
        static V Sub32(V a, V b) { return P##_sub_epi32(a, b); }                                  \
        /* p is aligned to the vector's size. */                                                  \
        static void StoreAligned(void* p, V v) { P##_store_##SI(static_cast<V*>(p), v); }         \
        static V Mullo16(V a, V b) { return P##_mullo_epi16(a, b); }                              \
        static V MulhiU16(V a, V b) { return P##_mulhi_epu16(a, b); }                             \
        static V Madd16(V a, V b) { return P##_madd_epi16(a, b); }                                \
        template <int N>                                                                          \
        static V Srli16(V v) {                                                                    \
            return P##_srli_epi16(v, N);                                                          \
        }                                                                                         \
        template <int N>                                                                          \
        static V Slli16(V v) {                                                                    \
            return P##_slli_epi16(v, N);                                                          \
        }                                                                                         \
        template <int N>                                                                          \
        static V Srai16(V v) {                                                                    \
            return P##_srai_epi16(v, N);                                                          \
        }                                                                                         \
        template <int N>                                                                          \
        static V Srli32(V v) {                                                                    \
            return P##_srli_epi32(v, N);                                                          \
        }                                                                                         \
        template <int N>                                                                          \
        static V Slli32(V v) {                                                                    \
            return P##_slli_epi32(v, N);                                                          \
        }                                                                                         \
        template <int N>                                                                          \
        static V Srai32(V v) {                                                                    \
            return P##_srai_epi32(v, N);                                                          \
        }                                                                                         \
        static V Unpacklo8(V a, V b) { return P##_unpacklo_epi8(a, b); }                          \
        static V Unpackhi8(V a, V b) { return P##_unpackhi_epi8(a, b); }                          \
        static V Unpacklo16(V a, V b) { return P##_unpacklo_epi16(a, b); }                        \
        static V Unpackhi16(V a, V b) { return P##_unpackhi_epi16(a, b); }                        \
        static V Packs32(V a, V b) { return P##_packs_epi32(a, b); }                              \
        static V Packus16(V a, V b) { return P##_packus_epi16(a, b); }                            \
    }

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
// n >= one block of destination bytes. The last block ends at the row's end.
// It is computed before the loop, from inputs no block has written yet, and
// stored after it, over the bytes the loop wrote with the same values: no
// read past the row (the last row of a tight buffer ends at the width), no
// copy, safe in place. Inputs are pointers or Scaled positions.
template <class Block, class... In>
EFFECTSFF_ALWAYS_INLINE void WholeBlocks(size_t n, uint8_t* dst, Block block, In... in) {
    using V = decltype(block((in + 0)...));
    constexpr size_t BLOCK = sizeof(V);
    const size_t last = n - BLOCK;
    const V tail = block((in + last)...);
    for (size_t x = 0; x < last; x += BLOCK) {
        StoreBlock(dst + x, block((in + x)...));
    }
    StoreBlock(dst + last, tail);
}

// An input that advances MUL bytes for every DIV destination bytes (x, the
// destination position, is always a multiple of DIV).
template <size_t MUL, size_t DIV = 1>
struct Scaled {
    const uint8_t* p;
    const uint8_t* operator+(size_t x) const { return p + x / DIV * MUL; }
};

// Runs block(inputs at x...) -> one vector of destination bytes over a row of
// n destination bytes. Each input advances one element per destination byte
// (a Weight16 input two bytes), and each destination byte depends only on the
// inputs at its own position (its own pixel for the packed kernels, whose
// rows are whole pixels of 4 bytes). The destination may be one of the inputs
// (exact overlap): a block reads its inputs before its result is stored.
// Rows shorter than a block go through zero-padded stack copies.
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
    WholeBlocks(n, dst, block, in...);
}

}  // namespace
}  // namespace EffectsFFKernels
