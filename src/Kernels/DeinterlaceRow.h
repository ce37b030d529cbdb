// The odd-row filter of the picture deinterlacer, per byte:
//   clip((-m2 + 4 m1 + 2 c + 4 p1 - p2 + 4) >> 3)
// The portable and SSE2 rows are in Deinterlace.cpp, the AVX2 and AVX-512
// rows in DeinterlaceAVX2.cpp and DeinterlaceAVX512.cpp (call them only on a
// processor with those instructions); all write the same bytes. Each writes the filtered odd row
// into `odd` and, unless `even` is null, copies m1 (the even row above it, which the filter loads
// anyway) into `even`. Not exported.
#pragma once

#include "Kernels/VectorRow.h"

#include <algorithm>
#include <type_traits>
#include <cstddef>
#include <cstdint>

namespace EffectsFFKernels {

void DeinterlaceRow_CPP(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                        const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width);
void DeinterlaceRow_SSE2(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                         const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width);
void DeinterlaceRow_AVX2(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                         const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width);
void DeinterlaceRow_AVX512(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                           const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width);

// Written once over an instruction set's operations (EFFECTSFF_VECTOR_OPS).
// Internal linkage, so that the files built for wider vectors share no code
// with the others.
namespace {

// Whether the operations have Maddubs (pmaddubsw: SSSE3 and later, so the
// AVX2 and AVX-512 files add it and say so with MADDUBS; SSE2 has none).
template <class O, class = void>
struct HasMaddubs : std::false_type {};
template <class O>
struct HasMaddubs<O, std::void_t<decltype(O::MADDUBS)>> : std::bool_constant<O::MADDUBS> {};

template <class O>
struct DeinterlaceVector {
    using V = typename O::V;

    // In 16-bit lanes the sum spans -506..2554, so it never overflows and the
    // unsigned-saturating pack does the clip.
    EFFECTSFF_ALWAYS_INLINE static V Filter(V m2, V m1, V c, V p1, V p2) {
        const V outer = O::Add16(m2, p2);
        const V inner = O::template Slli16<2>(O::Add16(m1, p1));
        V sum = O::Add16(inner, O::Add16(c, c));
        sum = O::Sub16(O::Add16(sum, O::Set16(4)), outer);
        return O::template Srai16<3>(sum);
    }

    // With pmaddubsw, rows are interleaved in pairs whose weighted sums come
    // out as 16-bit lanes: 4 (m1 + p1), -(m2 + p2) and 2 c + 4 (c paired with
    // a byte of 1). Seven shuffles per block instead of eleven, which bound
    // the other form. Same sums, same bytes.
    EFFECTSFF_ALWAYS_INLINE static V PairedHalf(V m2p2, V m1p1, V c1) {
        const V sum = O::Add16(
            O::Add16(O::Maddubs(m1p1, O::Set16(0x0404)), O::Maddubs(m2p2, O::Set16(short(0xFFFF)))),
            O::Maddubs(c1, O::Set16(0x0402)));
        return O::template Srai16<3>(sum);
    }

    EFFECTSFF_ALWAYS_INLINE static V Odd(V a, V b, V d, V e, V f) {
        if constexpr (HasMaddubs<O>::value) {
            const V one = O::Set16(0x0101);
            const V lo = PairedHalf(O::Unpacklo8(a, f), O::Unpacklo8(b, e), O::Unpacklo8(d, one));
            const V hi = PairedHalf(O::Unpackhi8(a, f), O::Unpackhi8(b, e), O::Unpackhi8(d, one));
            return O::Packus16(lo, hi);
        } else {
            const V zero = O::Zero();
            const V lo = Filter(O::Unpacklo8(a, zero), O::Unpacklo8(b, zero), O::Unpacklo8(d, zero),
                                O::Unpacklo8(e, zero), O::Unpacklo8(f, zero));
            const V hi = Filter(O::Unpackhi8(a, zero), O::Unpackhi8(b, zero), O::Unpackhi8(d, zero),
                                O::Unpackhi8(e, zero), O::Unpackhi8(f, zero));
            return O::Packus16(lo, hi);
        }
    }

    // Unpacking and packing both work within 128-bit lanes, so the bytes come
    // back in order without a permute.
    EFFECTSFF_ALWAYS_INLINE static void Block(uint8_t* even, uint8_t* odd, const uint8_t* m2,
                                              const uint8_t* m1, const uint8_t* c,
                                              const uint8_t* p1, const uint8_t* p2) {
        const V a = O::Load(m2), b = O::Load(m1), d = O::Load(c), e = O::Load(p1), f = O::Load(p2);
        if (even) {
            StoreBlock(even, b);
        }
        StoreBlock(odd, Odd(a, b, d, e, f));
    }

    // For rows of at least one block. The last block overlaps the previous
    // one and writes the same bytes again, which is safe because no row the
    // filter reads is a row it writes.
    static void Row(uint8_t* even, uint8_t* odd, const uint8_t* m2, const uint8_t* m1,
                    const uint8_t* c, const uint8_t* p1, const uint8_t* p2, size_t width) {
        constexpr size_t BLOCK = sizeof(V);
        for (size_t x = 0;; x += BLOCK) {
            x = std::min(x, width - BLOCK);
            Block(even ? even + x : nullptr, odd + x, m2 + x, m1 + x, c + x, p1 + x, p2 + x);
            if (x + BLOCK == width) {
                return;
            }
        }
    }
};

}  // namespace
}  // namespace EffectsFFKernels
