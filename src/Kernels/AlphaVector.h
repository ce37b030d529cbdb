// The vector rows of the alpha kernels, written once over an instruction
// set's operations (EFFECTSFF_VECTOR_OPS plus the few each file adds:
// CmpGt8, Expand4, PackOrder2, PackOrder4) and built for SSE2 (AlphaRow.cpp),
// AVX2 and AVX-512 (their own files). Each row takes at least one block of
// destination bytes; the files send shorter rows to a narrower row. Internal
// linkage on purpose, as in BlendVector.h.
#pragma once

#include "Kernels/VectorRow.h"

#include <cstddef>
#include <cstdint>

namespace EffectsFFKernels {
namespace {

template <class O>
struct AlphaVector {
    using V = typename O::V;
    static constexpr size_t BLOCK = sizeof(V);

    // The rows of the 2-row averages are walked two at a time, each stream
    // stopping at its row's end and starting again two rows on: the hardware
    // prefetchers lose them there, and these kernels ran at 0.6 of the memory
    // limit on planes past the cache. Fetching ahead by hand (past a row's end
    // that is the next row) gives it back. Prefetches never fault.
    static void FetchAhead(const uint8_t* p, size_t bytes) {
        constexpr size_t AHEAD = 2048, LINE = 64;
        for (size_t i = 0; i < bytes; i += LINE) {
            __builtin_prefetch(p + AHEAD + i);
        }
    }

    static V Even(V v) { return O::And(v, O::Set16(0x00FF)); }
    static V Odd(V v) { return O::template Srli16<8>(v); }

    // ((m + 1) * d) >> 8 per byte: the even and odd bytes as 16-bit lanes,
    // whose products stay below 2^16.
    static V Times(V d, V mEven1, V mOdd1) {
        const V even = O::template Srli16<8>(O::Mullo16(Even(d), mEven1));
        const V odd = O::And(O::Mullo16(Odd(d), mOdd1), O::Set16(short(0xFF00)));
        return O::Or(even, odd);
    }

    static V Multiply(V d, V a) {
        const V one = O::Set16(1);
        return Times(d, O::Add16(Even(a), one), O::Add16(Odd(a), one));
    }

    static void MultiplyRow(uint8_t* d, const uint8_t* a, size_t n) {
        WholeBlocks(
            n, d,
            [](const uint8_t* dp, const uint8_t* ap) { return Multiply(O::Load(dp), O::Load(ap)); },
            static_cast<const uint8_t*>(d), a);
    }

    // d - 128 as a signed byte x: the quotient toward zero is the sign of x
    // times ((a + 1) * |x|) >> 8, and adding 128 modulo 256 flips the top bit.
    static void MultiplyChromaRow(uint8_t* d, const uint8_t* a, size_t n) {
        auto block = [](const uint8_t* dp, const uint8_t* ap) {
            const V top = O::Set16(short(0x8080));
            const V x = O::Xor(O::Load(dp), top);
            const V negative = O::CmpGt8(O::Zero(), x);
            const V magnitude = O::Sub8(O::Xor(x, negative), negative);  // -128 gives 128
            const V q = Multiply(magnitude, O::Load(ap));
            return O::Xor(O::Sub8(O::Xor(q, negative), negative), top);
        };
        WholeBlocks(n, d, block, static_cast<const uint8_t*>(d), a);
    }

    // Bytes 0..2 (SKIP 3) or 1..3 (SKIP 0) of each pixel premultiplied by its
    // alpha, which AlphaWords puts in both 16-bit lanes of the pixel.
    template <int SKIP>
    static void MultiplyPackedRow(uint8_t* d, const uint8_t* a, size_t pixels) {
        auto block = [](const uint8_t* dp, const uint8_t* ap) {
            V v = O::Load(dp);
            O::Pin(v);  // one load, not one per use (see BlendVector's packed row)
            const V m1 = O::Add16(O::AlphaWords(ap), O::Set16(1));
            const V even = O::template Srli16<8>(O::Mullo16(Even(v), m1));
            const V odd = O::Mullo16(Odd(v), m1);
            return KeepByte<SKIP>(v, even, odd);
        };
        WholeBlocks(4 * pixels, d, block, static_cast<const uint8_t*>(d), Scaled<1, 4>{a});
    }

    // The even results (in the low bytes of their lanes) and the high bytes
    // of the odd lanes, byte SKIP of each pixel taken from v instead: a byte
    // mask where the instruction set has them, else the masks fold the kept
    // byte in.
    template <int SKIP>
    static V KeepByte(V v, V even, V odd) {
        const V high = O::Set16(short(0xFF00));
        if constexpr (O::HAS_BYTE_MASKS) {
            return O::BlendBytes(SKIP == 3 ? 0x7777777777777777ull : 0xEEEEEEEEEEEEEEEEull, v,
                                 O::Or(even, O::And(odd, high)));
        } else if constexpr (SKIP == 3) {
            return O::Or(O::Or(even, O::And(odd, O::Set32(0x0000FF00))),
                         O::And(v, O::Set32(int(0xFF000000u))));
        } else {
            return O::Or(
                O::Or(O::And(even, O::Set32(0x00FF0000)), O::And(odd, O::Set32(int(0xFF00FF00u)))),
                O::And(v, O::Set32(0xFF)));
        }
    }

    template <int AT>
    static void InsertRow(uint8_t* p, const uint8_t* a, size_t pixels) {
        auto block = [](const uint8_t* pp, const uint8_t* ap) {
            const V rest = O::Set32(int(~(0xFFu << (8 * AT))));
            return O::Or(O::And(O::Load(pp), rest), O::template Slli32<8 * AT>(O::Expand4(ap)));
        };
        WholeBlocks(4 * pixels, p, block, static_cast<const uint8_t*>(p), Scaled<1, 4>{a});
    }

    template <int AT>
    static V AlphaOf(V pixels) {
        return AT == 3 ? O::template Srli32<24>(pixels) : O::And(pixels, O::Set32(0xFF));
    }

    template <int AT>
    static void ExtractRow(uint8_t* d, const uint8_t* p, size_t pixels) {
        auto block = [](const uint8_t* pp) {
            const V w01 = O::Packs32(AlphaOf<AT>(O::Load(pp)), AlphaOf<AT>(O::Load(pp + BLOCK)));
            const V w23 = O::Packs32(AlphaOf<AT>(O::Load(pp + 2 * BLOCK)),
                                     AlphaOf<AT>(O::Load(pp + 3 * BLOCK)));
            return O::PackOrder4(O::Packus16(w01, w23));
        };
        WholeBlocks(pixels, d, block, Scaled<4>{p});
    }

    // The sums of each byte pair as 16-bit lanes.
    static V PairSums(V v) { return O::Add16(Even(v), Odd(v)); }

    static void Repack420Row(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t count) {
        auto block = [](const uint8_t* ap, const uint8_t* bp) {
            FetchAhead(ap, 2 * BLOCK);
            FetchAhead(bp, 2 * BLOCK);
            auto quads = [](const uint8_t* x, const uint8_t* y) {
                return O::template Srli16<2>(O::Add16(PairSums(O::Load(x)), PairSums(O::Load(y))));
            };
            return O::PackOrder2(O::Packus16(quads(ap, bp), quads(ap + BLOCK, bp + BLOCK)));
        };
        WholeBlocks(count, d, block, Scaled<2>{a}, Scaled<2>{b});
    }

    // Each average lands in the low byte of its pair's 16-bit lane; the high
    // byte gets a copy.
    static void RepackNV12Row(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t count) {
        auto block = [](const uint8_t* ap, const uint8_t* bp) {
            FetchAhead(ap, BLOCK);
            FetchAhead(bp, BLOCK);
            const V avg =
                O::template Srli16<2>(O::Add16(PairSums(O::Load(ap)), PairSums(O::Load(bp))));
            return O::Or(avg, O::template Slli16<8>(avg));
        };
        WholeBlocks(2 * count, d, block, a, b);
    }

    // The rounded-up byte average minus the bit it rounded up.
    static void Repack440Row(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t count) {
        auto block = [](const uint8_t* ap, const uint8_t* bp) {
            FetchAhead(ap, BLOCK);
            FetchAhead(bp, BLOCK);
            const V x = O::Load(ap), y = O::Load(bp);
            return O::Sub8(O::Avg8(x, y), O::And(O::Xor(x, y), O::Set16(0x0101)));
        };
        WholeBlocks(count, d, block, a, b);
    }

    static void Repack422Row(uint8_t* d, const uint8_t* a, size_t count) {
        auto block = [](const uint8_t* ap) {
            return O::PackOrder2(O::Packus16(O::template Srli16<1>(PairSums(O::Load(ap))),
                                             O::template Srli16<1>(PairSums(O::Load(ap + BLOCK)))));
        };
        WholeBlocks(count, d, block, Scaled<2>{a});
    }
};

}  // namespace
}  // namespace EffectsFFKernels
