// The vector rows of the blends, written once over an instruction set's
// operations (EFFECTSFF_VECTOR_OPS): Sse2 (BlendRow.cpp) and Avx2
// (BlendRowAVX2.cpp, built for AVX2). Every operation works lane by lane (within 128-bit halves for
// the unpacks and packs), so both widths write the same bytes. Internal linkage on purpose: each
// instruction set's file gets its own copies, and no code built for AVX2 can be merged into a
// caller built for SSE2.
#pragma once

#include "Kernels/VectorRow.h"

#include <cstddef>
#include <cstdint>

namespace EffectsFFKernels {
namespace {

template <class O>
struct BlendVector {
    using V = typename O::V;

    // Bytes are widened to 16-bit lanes as even and odd bytes (v & 0xFF,
    // v >> 8) rather than by unpacking: masks and shifts run on every vector
    // port, while unpacks and packs compete for the shuffle unit.
    // A block read once into a register. Left to itself the compiler folds
    // every use of a load into a load of its own; with the planes in the L3
    // cache the packed blend ran at 0.80-0.85 of the bandwidth probe with its
    // three loads per input, at 0.94-0.99 with one.
    static V Held(const uint8_t* p) {
        V v = O::Load(p);
        O::Pin(v);
        return v;
    }

    static V Even(V v) { return O::And(v, O::Set16(0x00FF)); }
    static V Odd(V v) { return O::template Srli16<8>(v); }

    // The high bytes of the 16-bit lanes of even and odd, interleaved back.
    static V HighBytes(V even, V odd) {
        return O::Or(O::template Srli16<8>(even), O::And(odd, O::Set16(short(0xFF00))));
    }

    // The blends cost one multiply per byte instead of two (the multiplier is
    // the bottleneck): with ws + wd = 256 - k,
    //   s * ws + d * wd = 256 * d + q,  q = (s - d) * ws - k * d,
    // so the truncated result is d + floor(q / 256). That is exact modulo 256,
    // and floor(q / 256) modulo 256 is the high byte of q modulo 2^16, which
    // the wrapping 16-bit lanes give directly.

    // k = 0 (ws = o + 1, wd = 255 - o).
    static V Toward(V s, V d, V w) {
        const V qEven = O::Mullo16(O::Sub16(Even(s), Even(d)), w);
        const V qOdd = O::Mullo16(O::Sub16(Odd(s), Odd(d)), w);
        return O::Add8(d, HighBytes(qEven, qOdd));
    }

    // k = 1 (ws = a, wd = 255 - a): q of the even and of the odd bytes.
    struct Quotients {
        V even, odd;
    };
    static Quotients OverQuotients(V s, V d, V aEven, V aOdd) {
        const V dEven = Even(d), dOdd = Odd(d);
        return {O::Sub16(O::Mullo16(O::Sub16(Even(s), dEven), aEven), dEven),
                O::Sub16(O::Mullo16(O::Sub16(Odd(s), dOdd), aOdd), dOdd)};
    }

    static V Over(V s, V d, V aEven, V aOdd) {
        const Quotients q = OverQuotients(s, d, aEven, aOdd);
        return O::Add8(d, HighBytes(q.even, q.odd));
    }

    // Every 16-bit lane of a pixel holding the pixel's alpha (byte ALPHA) in
    // its high byte: one byte shuffle where the instruction set has it.
    template <int ALPHA>
    static V AlphaHigh(V s) {
        if constexpr (O::HAS_SHUFFLE8) {
            // The shuffle's indices count bytes within each 128-bit lane.
            constexpr uint8_t Z = 0x80, A0 = ALPHA;
            alignas(16) static constexpr uint8_t INDEX[16] = {
                Z, A0, Z, A0, Z, A0 + 4, Z, A0 + 4, Z, A0 + 8, Z, A0 + 8, Z, A0 + 12, Z, A0 + 12};
            return O::Shuffle8(s, O::Repeat128(INDEX));
        } else {
            const V top =
                ALPHA == 3 ? O::And(s, O::Set32(int(0xFF000000u))) : O::template Slli32<24>(s);
            return O::Or(top, O::template Srli32<16>(top));
        }
    }

    // d + the high bytes of the even and odd lanes, on the colour bytes only:
    // a masked add where the instruction set has byte masks, else the alpha
    // byte's sum cleared first (for RGBA it is an odd byte, cleared by the
    // same mask that keeps the odd lanes' high bytes).
    template <int ALPHA>
    static V AddColours(V d, V qEven, V qOdd) {
        if constexpr (O::HAS_BYTE_MASKS) {
            return O::MaskAdd8(d, ALPHA == 3 ? 0x7777777777777777ull : 0xEEEEEEEEEEEEEEEEull, d,
                               HighBytes(qEven, qOdd));
        } else if constexpr (ALPHA == 3) {
            return O::Add8(d,
                           O::Or(O::template Srli16<8>(qEven), O::And(qOdd, O::Set32(0x0000FF00))));
        } else {
            return O::Add8(d, O::Or(O::And(O::template Srli16<8>(qEven), O::Set32(0x00FF0000)),
                                    O::And(qOdd, O::Set32(int(0xFF00FF00u)))));
        }
    }

    static void PlaneRow(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
        const V w = O::Set16(short(opacity + 1));
        VectorRow(
            width, dst,
            [w](const uint8_t* d, const uint8_t* s) { return Toward(Held(s), Held(d), w); }, dst,
            src);
    }

    static void AlphaRow(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                         const uint8_t* alpha, size_t width, uint32_t opacity) {
        const V o = O::Set16(short(opacity + 1));
        auto block = [o](const uint8_t* s1, const uint8_t* s2, const uint8_t* al) {
            // (alpha * o) >> 8 as the high half of (alpha << 8) * o.
            const V a8 = Held(al);
            const V aEven = O::MulhiU16(O::template Slli16<8>(a8), o);
            const V aOdd = O::MulhiU16(O::And(a8, O::Set16(short(0xFF00))), o);
            return Over(Held(s2), Held(s1), aEven, aOdd);
        };
        VectorRow(width, dst, block, src1, src2, alpha);
    }

    // Eight 16-bit lanes per 128 bits: s1 * (256 - w) + s2 * w as exact
    // 32-bit sums (pmaddwd on interleaved pairs), floored by the arithmetic
    // shift, clamped by the packs.
    static V AccurateLanes(V s1, V s2, V w) {
        const V wc = O::Sub16(O::Set16(256), w);
        const V lo = O::Madd16(O::Unpacklo16(s1, s2), O::Unpacklo16(wc, w));
        const V hi = O::Madd16(O::Unpackhi16(s1, s2), O::Unpackhi16(wc, w));
        return O::Packs32(O::template Srai32<8>(lo), O::template Srai32<8>(hi));
    }

    static void AccurateRow(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                            const Weight16* weights, size_t width) {
        auto block = [](const uint8_t* s1p, const uint8_t* s2p, const Weight16* wp) {
            const V s1 = O::Load(s1p), s2 = O::Load(s2p), zero = O::Zero();
            // The weights of the bytes that the unpacks put in each half.
            V wLo, wHi;
            O::LoadWeights(wp[0].bytes, wLo, wHi);
            const V lo = AccurateLanes(O::Unpacklo8(s1, zero), O::Unpacklo8(s2, zero), wLo);
            const V hi = AccurateLanes(O::Unpackhi8(s1, zero), O::Unpackhi8(s2, zero), wHi);
            return O::Packus16(lo, hi);
        };
        VectorRow(width, dst, block, src1, src2, weights);
    }

    // Per 4-byte pixel: colour bytes get (s * a + d * (255 - a)) >> 8, the
    // alpha byte keeps the destination's value. ALPHA is the alpha byte's
    // index in the pixel; width counts pixels.
    template <int ALPHA>
    static void PackedRow(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
        static_assert(ALPHA == 0 || ALPHA == 3, "alpha is the first or the last byte");
        const V o = O::Set16(short(opacity + 1));
        auto block = [o](const uint8_t* dp, const uint8_t* sp) {
            const V s = Held(sp), d = Held(dp);
            // Both lanes of a pixel get a = (alpha * o) >> 8, the alpha byte's
            // lane as well: AddColours drops its result.
            const V a = O::MulhiU16(AlphaHigh<ALPHA>(s), o);
            const Quotients q = OverQuotients(s, d, a, a);
            return AddColours<ALPHA>(d, q.even, q.odd);
        };
        VectorRow(4 * width, dst, block, dst, src);
    }
};

}  // namespace
}  // namespace EffectsFFKernels
