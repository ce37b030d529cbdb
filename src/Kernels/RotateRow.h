// The interior rows of the rotate kernel for 1-byte planes: output pixels
// whose four samples and the two bytes after them lie inside the source (the
// vector forms read each sample pair with one 32-bit gather). The portable
// row is in Rotate.cpp, the AVX2 and AVX-512 rows in RotateAVX2.cpp and
// RotateAVX512.cpp (call them only on a processor with those instructions);
// all write the same bytes, the filter's. Not exported.
#pragma once

#include "Kernels/RotatePlane.h"
#include "Kernels/VectorRow.h"

#include <cstddef>
#include <cstdint>

namespace EffectsFFKernels {

// n output pixels from out; pixel i samples at (x + i c, y - i s), 16.16.
void RotateInterior_CPP(uint8_t* out, const uint8_t* src, ptrdiff_t lineSize, int x, int y, int c,
                        int s, int n);
void RotateInterior_AVX2(uint8_t* out, const uint8_t* src, ptrdiff_t lineSize, int x, int y, int c,
                         int s, int n);
void RotateInterior_AVX512(uint8_t* out, const uint8_t* src, ptrdiff_t lineSize, int x, int y,
                           int c, int s, int n);

// A row's samples lie along a line across the source, one new cache line
// every few pixels, which no hardware prefetcher foresees: waiting for them
// took half the time. Every row asks for the lines the row this far below it
// will read (prefetches never fault, so the edges need no care).
constexpr int ROTATE_PREFETCH_ROWS = 8;

// Written once over a width's operations: O adds to EFFECTSFF_VECTOR_OPS
// LANES, Mullo32, Lanes (0, 1, ...), Gather (a 32-bit load at each lane's
// byte offset) and StoreLowBytes (each lane's low byte, in order).
// Internal linkage, so the files built for wider vectors share no code.
namespace {

template <class O>
struct RotateVector {
    using V = typename O::V;

    // Each lane's sample of a later output row, asked of the cache ahead.
    static void Prefetch(const uint8_t* src, V offsets) {
        alignas(64) int32_t at[O::LANES];
        O::StoreAligned(at, offsets);
        for (int32_t a : at)
            __builtin_prefetch(src + a);
    }

    // The filter's ((1 - fy) s0 + fy s1) >> 32 on 32-bit lanes: s0 and s1
    // (up to 24 bits) are split at bit 16, the low halves' sum is exact
    // modulo 2^32 and below it, and its carry is all that reaches the top.
    static void Row(uint8_t* out, const uint8_t* src, ptrdiff_t lineSize, int x, int y, int c,
                    int s, int n) {
        constexpr int L = O::LANES;
        V xv = O::Add32(O::Set32(x), O::Mullo32(O::Lanes(), O::Set32(c)));
        V yv = O::Sub32(O::Set32(y), O::Mullo32(O::Lanes(), O::Set32(s)));
        V const dx = O::Set32(L * c), dy = O::Set32(L * s);
        V const line = O::Set32(static_cast<int>(lineSize));
        V const byte = O::Set32(0xFF), half = O::Set32(0xFFFF);
        V const dxAhead = O::Set32(ROTATE_PREFETCH_ROWS * s),
                dyAhead = O::Set32(ROTATE_PREFETCH_ROWS * c);
        int i = 0;
        for (; i + L <= n; i += L) {
            V const at =
                O::Add32(O::Mullo32(O::template Srai32<16>(yv), line), O::template Srai32<16>(xv));
            V const top = O::Gather(src, at), bottom = O::Gather(src + lineSize, at);
            Prefetch(src, O::Add32(O::Mullo32(O::template Srai32<16>(O::Add32(yv, dyAhead)), line),
                                   O::template Srai32<16>(O::Add32(xv, dxAhead))));
            V const fx = O::And(xv, half), fy = O::And(yv, half);
            V const s00 = O::And(top, byte), s01 = O::And(O::template Srli32<8>(top), byte);
            V const s10 = O::And(bottom, byte), s11 = O::And(O::template Srli32<8>(bottom), byte);
            V const s0 = O::Add32(O::template Slli32<16>(s00), O::Mullo32(fx, O::Sub32(s01, s00)));
            V const s1 = O::Add32(O::template Slli32<16>(s10), O::Mullo32(fx, O::Sub32(s11, s10)));
            V const h0 = O::template Srli32<16>(s0), h1 = O::template Srli32<16>(s1);
            V const l0 = O::And(s0, half), l1 = O::And(s1, half);
            V const high = O::Add32(O::template Slli32<16>(h0), O::Mullo32(fy, O::Sub32(h1, h0)));
            V const low = O::Add32(O::template Slli32<16>(l0), O::Mullo32(fy, O::Sub32(l1, l0)));
            O::StoreLowBytes(out + i,
                             O::template Srli32<16>(O::Add32(high, O::template Srli32<16>(low))));
            xv = O::Add32(xv, dx);
            yv = O::Sub32(yv, dy);
        }
        RotateInterior_CPP(out + i, src, lineSize, x + i * c, y - i * s, c, s, n - i);
    }
};

}  // namespace
}  // namespace EffectsFFKernels
