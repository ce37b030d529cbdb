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

    // k = 1 (ws = a, wd = 255 - a) on the lanes kept by the masks, k = 0 on
    // the others; a lane whose weight is 0 there keeps d.
    static V Over(V s, V d, V aEven, V aOdd, V kEven, V kOdd) {
        const V dEven = Even(d), dOdd = Odd(d);
        const V qEven = O::Sub16(O::Mullo16(O::Sub16(Even(s), dEven), aEven), O::And(dEven, kEven));
        const V qOdd = O::Sub16(O::Mullo16(O::Sub16(Odd(s), dOdd), aOdd), O::And(dOdd, kOdd));
        return O::Add8(d, HighBytes(qEven, qOdd));
    }

    static V Over(V s, V d, V aEven, V aOdd) {
        const V dEven = Even(d), dOdd = Odd(d);
        const V qEven = O::Sub16(O::Mullo16(O::Sub16(Even(s), dEven), aEven), dEven);
        const V qOdd = O::Sub16(O::Mullo16(O::Sub16(Odd(s), dOdd), aOdd), dOdd);
        return O::Add8(d, HighBytes(qEven, qOdd));
    }

    static void PlaneRow(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
        const V w = O::Set16(short(opacity + 1));
        VectorRow(
            width, dst,
            [w](const uint8_t* d, const uint8_t* s) { return Toward(O::Load(s), O::Load(d), w); },
            dst, src);
    }

    static void AlphaRow(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                         const uint8_t* alpha, size_t width, uint32_t opacity) {
        const V o = O::Set16(short(opacity + 1));
        auto block = [o](const uint8_t* s1, const uint8_t* s2, const uint8_t* al) {
            // (alpha * o) >> 8 as the high half of (alpha << 8) * o.
            const V a8 = O::Load(al);
            const V aEven = O::MulhiU16(O::template Slli16<8>(a8), o);
            const V aOdd = O::MulhiU16(O::And(a8, O::Set16(short(0xFF00))), o);
            return Over(O::Load(s2), O::Load(s1), aEven, aOdd);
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
    // alpha byte gets (d * 256) >> 8, i.e. keeps its value. ALPHA is the alpha
    // byte's index in the pixel; width counts pixels.
    template <int ALPHA>
    static void PackedRow(uint8_t* dst, const uint8_t* src, size_t width, uint32_t opacity) {
        static_assert(ALPHA == 0 || ALPHA == 3, "alpha is the first or the last byte");
        const V o = O::Set16(short(opacity + 1));
        // A pixel is two 16-bit lanes: its even lanes hold bytes 0 and 2, its
        // odd lanes bytes 1 and 3. The alpha byte's lane gets weight 0 and
        // k = 0, so it keeps the destination's value; the colour lanes get a
        // and k = 1.
        const V upper = O::Set32(int(0xFFFF0000u));
        const V lower = O::Set32(0x0000FFFF);
        const V all = O::Set32(-1);
        const V kEven = ALPHA == 3 ? all : upper;
        const V kOdd = ALPHA == 3 ? lower : all;
        auto block = [=](const uint8_t* d, const uint8_t* sp) {
            const V s = O::Load(sp);
            // The alpha byte moved to the top of its pixel, so that the upper
            // lane of each pixel becomes (a * o) >> 8 and the lower lane 0.
            const V top =
                ALPHA == 3 ? O::And(s, O::Set32(int(0xFF000000u))) : O::template Slli32<24>(s);
            const V aUpper = O::MulhiU16(top, o);
            const V aBoth = O::Or(aUpper, O::template Srli32<16>(aUpper));
            const V aEven = ALPHA == 3 ? aBoth : aUpper;
            const V aOdd = ALPHA == 3 ? O::template Srli32<16>(aUpper) : aBoth;
            return Over(s, O::Load(d), aEven, aOdd, kEven, kOdd);
        };
        VectorRow(4 * width, dst, block, dst, src);
    }
};

}  // namespace
}  // namespace EffectsFFKernels
