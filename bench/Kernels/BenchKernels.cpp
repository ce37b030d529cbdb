// The pixel kernels beside their baselines, measured in one run on one core:
// a bandwidth probe of the same streams (the physical limit), memcpy, libyuv's
// like-for-like kernels and, for the portable forms, byte-at-a-time loops.
// Every row of the table is measured as pairs (bench/Support/PairedRuns.h):
// one untimed warm-up of each side, then repetitions in which ours and the
// baseline run back to back; the table gives the min and median of the
// per-pair ratios and judges goals on the median.
//
// Options: --repetitions=N, --seconds=S, --filter=REGEX (rows by subject,
// baseline or size); EFFECTSFF_BENCH_CPU=N picks the core (default: the last
// one this process may run on, so run it under taskset -c N).
#include "Kernels/EffectsFFKernels.h"

#include "ByteLoops.h"
#include "Support/PairedRuns.h"

#include <immintrin.h>
#include <libyuv.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Size {
    const char* name;
    uint32_t width, height;
};
// 1080p planes stay in the L3 cache, 8K planes (33 MB, 133 MB packed) do not.
constexpr Size SIZES[] = {{"1080p", 1920, 1080}, {"2160p", 3840, 2160}, {"8K", 7680, 4320}};

constexpr uint8_t OPACITY = 200;

// Tight pictures (line size = row bytes), 64-byte aligned, filled with noise
// so that no kernel meets a uniform fast case. Kept for the whole run and
// shared by every benchmark of a size, so that repetitions cost no setup.
class Picture {
public:
    Picture(uint32_t rowBytes, uint32_t rows)
        : lineSize(rowBytes),
          bytes(size_t(rowBytes) * rows),
          m_data(static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64))) {
        std::mt19937 rng(rowBytes ^ rows);
        for (size_t i = 0; i < bytes; i += 4) {
            const uint32_t v = rng();
            std::memcpy(m_data.get() + i, &v, std::min<size_t>(4, bytes - i));
        }
    }
    uint8_t* data() const { return m_data.get(); }

    uint32_t lineSize;
    size_t bytes;

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> m_data;
};

// Role of a picture: several of one size and shape (d, s1, s2, alpha...).
Picture& Pic(const Size& s, uint32_t bytesPerPixel, int role, uint32_t rowsDivisor = 1,
             uint32_t rowDivisor = 1) {
    static std::map<std::string, std::unique_ptr<Picture>> pool;
    const std::string key = std::string(s.name) + "/" + std::to_string(bytesPerPixel) + "/" +
                            std::to_string(role) + "/" + std::to_string(rowsDivisor) + "/" +
                            std::to_string(rowDivisor);
    auto& p = pool[key];
    if (!p) {
        p = std::make_unique<Picture>(s.width * bytesPerPixel / rowDivisor, s.height / rowsDivisor);
        if (bytesPerPixel == 2) {  // weights 0..256 for the accurate blend
            for (size_t i = 0; i + 1 < p->bytes; i += 2) {
                uint16_t w;
                std::memcpy(&w, p->data() + i, 2);
                w = uint16_t(w % 257);
                std::memcpy(p->data() + i, &w, 2);
            }
        }
    }
    return *p;
}

// The bandwidth probe: a kernel's streams in lockstep at the least work.
// Each step reads R vector blocks of every input and writes OUT blocks of the
// output (reading them first when in place), each the OR of the step's input
// blocks: no arithmetic to wait for and no chain from step to step, so what
// is left is the memory traffic, in the kernel's order. It uses the widest
// vectors the processor has (64-byte AVX-512 blocks here, else 32-byte AVX2).
#define PROBE_AVX2 __attribute__((target("avx2")))
#define PROBE_AVX512 __attribute__((target("avx512f")))

struct Probe256 {
    using V = __m256i;
    PROBE_AVX2 static V Load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
    }
    PROBE_AVX2 static void Store(uint8_t* p, V v) {
        _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
    }
    PROBE_AVX2 static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    PROBE_AVX2 static V Zero() { return _mm256_setzero_si256(); }
};

struct Probe512 {
    using V = __m512i;
    PROBE_AVX512 static V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    PROBE_AVX512 static void Store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
    PROBE_AVX512 static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    PROBE_AVX512 static V Zero() { return _mm512_setzero_si512(); }
};

// The same loop for both widths: ATTR is the width's target attribute.
#define EFFECTSFF_PROBE(ATTR, NAME)                                                \
    template <class P, bool IN_PLACE, int OUT, int... R>                           \
    ATTR void NAME(uint8_t* out, const uint8_t* const* in, size_t steps) {         \
        constexpr size_t B = sizeof(typename P::V);                                \
        constexpr int READS[] = {R...};                                            \
        for (size_t s = 0; s < steps; ++s) {                                       \
            auto v = P::Zero();                                                    \
            for (size_t i = 0; i < sizeof...(R); ++i) {                            \
                for (int k = 0; k < READS[i]; ++k) {                               \
                    v = P::Or(v, P::Load(in[i] + (s * READS[i] + size_t(k)) * B)); \
                }                                                                  \
            }                                                                      \
            uint8_t* d = out + s * B * OUT;                                        \
            for (int k = 0; k < OUT; ++k) {                                        \
                uint8_t* block = d + B * size_t(k);                                \
                P::Store(block, IN_PLACE ? P::Or(P::Load(block), v) : v);          \
            }                                                                      \
        }                                                                          \
    }
EFFECTSFF_PROBE(PROBE_AVX2, ProbeRun256)
EFFECTSFF_PROBE(PROBE_AVX512, ProbeRun512)

bool ProbeHasAvx512() {
    return __builtin_cpu_supports("avx512f");
}

using Body = std::function<void()>;
using Setup = std::function<Body(const Size&)>;

// Every subject and baseline by "name/size"; the table pairs them.
std::map<std::string, Body> g_bodies;

void Add(const std::string& name, const Size& size, Setup setup, int cpuMask = -1) {
    Body body = setup(size);
    if (cpuMask != -1) {
        body = [body, cpuMask] {
            libyuv::MaskCpuFlags(cpuMask);
            body();
            libyuv::MaskCpuFlags(-1);
        };
    }
    g_bodies[name + "/" + size.name] = body;
}

// Everything AVX and above, so that libyuv takes its SSSE3/SSE2 rows.
constexpr int LIBYUV_SSE_ONLY =
    ~(libyuv::kCpuHasAVX | libyuv::kCpuHasAVX2 | libyuv::kCpuHasFMA3 | libyuv::kCpuHasF16C |
      libyuv::kCpuHasGFNI | libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL |
      libyuv::kCpuHasAVX512VNNI | libyuv::kCpuHasAVX512VBMI | libyuv::kCpuHasAVX512VBMI2 |
      libyuv::kCpuHasAVX512VBITALG | libyuv::kCpuHasAVX512VPOPCNTDQ);

using BlendFn = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t);
using AlphaBlendFn = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*,
                              uint32_t, uint32_t, uint32_t, uint8_t);
using ExBlendFn = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t,
                           const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t);
using AccurateFn = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t,
                            const uint16_t*, uint32_t, uint32_t, uint32_t);
using AlphaFn = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t);

// Roles.
enum { D, S1, S2, A };

// The destination blended in place over one source (bpp bytes per pixel).
Setup Blend(BlendFn fn, uint32_t bpp) {
    return [=](const Size& s) -> Body {
        Picture &d = Pic(s, bpp, D), &src = Pic(s, bpp, S1);
        return [=, &d, &src] {
            fn(d.data(), d.lineSize, src.data(), src.lineSize, s.width, s.height, OPACITY);
        };
    };
}

Setup AlphaBlend(AlphaBlendFn fn) {
    return [=](const Size& s) -> Body {
        Picture &d = Pic(s, 1, D), &src = Pic(s, 1, S1), &a = Pic(s, 1, A);
        return [=, &d, &src, &a] {
            fn(d.data(), d.lineSize, src.data(), src.lineSize, a.data(), a.lineSize, s.width,
               s.height, OPACITY);
        };
    };
}

Setup ExBlend(ExBlendFn fn) {
    return [=](const Size& s) -> Body {
        Picture &d = Pic(s, 1, D), &s1 = Pic(s, 1, S1), &s2 = Pic(s, 1, S2), &a = Pic(s, 1, A);
        return [=, &d, &s1, &s2, &a] {
            fn(d.data(), d.lineSize, s1.data(), s1.lineSize, s2.data(), s2.lineSize, a.data(),
               a.lineSize, s.width, s.height, OPACITY);
        };
    };
}

Setup Accurate(AccurateFn fn, bool lineSizeInElements) {
    return [=](const Size& s) -> Body {
        Picture &d = Pic(s, 1, D), &s1 = Pic(s, 1, S1), &s2 = Pic(s, 1, S2), &w = Pic(s, 2, A);
        const uint32_t wl = lineSizeInElements ? w.lineSize / 2 : w.lineSize;
        return [=, &d, &s1, &s2, &w] {
            fn(d.data(), d.lineSize, s1.data(), s1.lineSize, s2.data(), s2.lineSize,
               reinterpret_cast<const uint16_t*>(w.data()), wl, s.width, s.height);
        };
    };
}

// The alpha kernels' destination: row bytes width * num / den, rows height / rowsDen.
struct AlphaShape {
    uint32_t num, den, rowsDen, srcBpp;
};
constexpr AlphaShape MULTIPLY{1, 1, 1, 1}, MULTIPLY32{4, 1, 1, 1}, R420{1, 2, 2, 1},
    R422{1, 2, 1, 1}, RNV12{1, 1, 2, 1}, R440{1, 1, 2, 1}, RRGB{3, 1, 1, 1}, EXTRACT{1, 1, 1, 4},
    INSERT{4, 1, 1, 1};

Picture& AlphaDst(const Size& s, AlphaShape shape) {
    return shape.num == 1 ? Pic(s, 1, D, shape.rowsDen, shape.den) : Pic(s, shape.num, D);
}

Setup Alpha(AlphaFn fn, AlphaShape shape) {
    return [=](const Size& s) -> Body {
        Picture &d = AlphaDst(s, shape), &src = Pic(s, shape.srcBpp, shape.srcBpp == 4 ? S1 : A);
        return [=, &d, &src] {
            fn(d.data(), d.lineSize, src.data(), src.lineSize, s.width, s.height);
        };
    };
}

using PictureOf = std::function<Picture*(const Size&)>;

// The probe of a kernel's streams: the output (in place when the kernel also
// reads it) and the inputs, R blocks of each input per OUT blocks of output.
template <bool IN_PLACE, int OUT, int... R>
Setup ProbeOf(PictureOf output, std::array<PictureOf, sizeof...(R)> inputs) {
    return [=](const Size& s) -> Body {
        Picture* out = output(s);
        std::array<const uint8_t*, sizeof...(R)> in;
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = inputs[i](s)->data();
        }
        if (ProbeHasAvx512()) {
            const size_t steps = out->bytes / (64 * OUT);
            return
                [=] { ProbeRun512<Probe512, IN_PLACE, OUT, R...>(out->data(), in.data(), steps); };
        }
        const size_t steps = out->bytes / (32 * OUT);
        return [=] { ProbeRun256<Probe256, IN_PLACE, OUT, R...>(out->data(), in.data(), steps); };
    };
}

Setup Memcpy(std::function<Picture*(const Size&)> output) {
    return [=](const Size& s) -> Body {
        Picture* out = output(s);
        Picture* from = &Pic(s, uint32_t(out->bytes / (size_t(s.width) * s.height)), S2);
        return [=] { std::memcpy(out->data(), from->data(), std::min(out->bytes, from->bytes)); };
    };
}

// One line of the table: subject's speed against a baseline, time(baseline) /
// time(subject), so > 1 means the subject is faster.
struct Row {
    std::string subject, baseline, note;
    double goal;       // 0: no goal, shown for information
    std::string only;  // the one size the goal is set for; empty: every size
};
std::vector<Row> g_rows;

void Compare(const std::string& subject, const std::string& baseline, double goal = 0,
             const std::string& note = "", const std::string& only = "") {
    g_rows.push_back({subject, baseline, note, goal, only});
}

void RegisterAll() {
    for (const Size& s : SIZES) {
        auto plane = [](int role) { return [role](const Size& sz) { return &Pic(sz, 1, role); }; };
        auto packed = [](int role) { return [role](const Size& sz) { return &Pic(sz, 4, role); }; };
        const bool big = std::string(s.name) != "1080p";

        // Two planes, in place: read d and s, write d.
        Add("memcpy_plane", s, Memcpy(plane(D)));
        Add("probe_RR-W(in-place)", s, ProbeOf<true, 1, 1>(plane(D), {plane(S1)}));
        Add("BlendPlane_AVX512", s, Blend(BlendPlane_AVX512, 1));
        Add("BlendPlane_AVX2", s, Blend(BlendPlane_AVX2, 1));
        Add("BlendPlane_SSE2", s, Blend(BlendPlane_SSE2, 1));
        Add("BlendPlane", s, Blend(BlendPlane, 1));
        Add("BlendPlane_CPP", s, Blend(BlendPlane_CPP, 1));
        Add("libyuv_InterpolatePlane", s, [](const Size& sz) -> Body {
            Picture &d = Pic(sz, 1, D), &src = Pic(sz, 1, S1);
            return [=, &d, &src] {
                libyuv::InterpolatePlane(d.data(), int(d.lineSize), src.data(), int(src.lineSize),
                                         d.data(), int(d.lineSize), int(sz.width), int(sz.height),
                                         OPACITY + 1);
            };
        });

        // Three planes in, in place: read d, s, alpha, write d.
        Add("probe_RRR-W(in-place)", s, ProbeOf<true, 1, 1, 1>(plane(D), {plane(S1), plane(A)}));
        Add("BlendPlaneAlpha_AVX512", s, AlphaBlend(BlendPlaneAlpha_AVX512));
        Add("BlendPlaneAlpha_AVX2", s, AlphaBlend(BlendPlaneAlpha_AVX2));
        Add("BlendPlaneAlpha_SSE2", s, AlphaBlend(BlendPlaneAlpha_SSE2));
        Add("BlendPlaneAlpha_CPP", s, AlphaBlend(BlendPlaneAlpha_CPP));
        auto libyuvBlend = [](bool inPlace) {
            return [=](const Size& sz) -> Body {
                Picture &d = Pic(sz, 1, D), &s1 = Pic(sz, 1, inPlace ? D : S1),
                        &s2 = Pic(sz, 1, S2), &a = Pic(sz, 1, A);
                return [=, &d, &s1, &s2, &a] {
                    libyuv::BlendPlane(s2.data(), int(sz.width), s1.data(), int(sz.width), a.data(),
                                       int(sz.width), d.data(), int(sz.width), int(sz.width),
                                       int(sz.height));
                };
            };
        };
        Add("libyuv_BlendPlane(in-place)", s, libyuvBlend(true));
        Add("libyuv_BlendPlane_SSSE3(in-place)", s, libyuvBlend(true), LIBYUV_SSE_ONLY);

        // Three planes into a fourth: read s1, s2, alpha, write d.
        Add("probe_RRR+W", s,
            ProbeOf<false, 1, 1, 1, 1>(plane(D), {plane(S1), plane(S2), plane(A)}));
        Add("exBlendPlaneAlpha_AVX512", s, ExBlend(exBlendPlaneAlpha_AVX512));
        Add("exBlendPlaneAlpha_AVX2", s, ExBlend(exBlendPlaneAlpha_AVX2));
        Add("exBlendPlaneAlpha_SSE2", s, ExBlend(exBlendPlaneAlpha_SSE2));
        Add("exBlendPlaneAlpha_CPP", s, ExBlend(exBlendPlaneAlpha_CPP));
        Add("libyuv_BlendPlane", s, libyuvBlend(false));
        Add("libyuv_BlendPlane_SSSE3", s, libyuvBlend(false), LIBYUV_SSE_ONLY);

        // Two planes and 16-bit weights into a fourth.
        Add("probe_RRR16+W", s,
            ProbeOf<false, 1, 1, 1, 2>(
                plane(D), {plane(S1), plane(S2), [](const Size& sz) { return &Pic(sz, 2, A); }}));
        Add("BlendPlaneAlphaAccurate_AVX512", s, Accurate(BlendPlaneAlphaAccurate_AVX512, false));
        Add("BlendPlaneAlphaAccurate_AVX2", s, Accurate(BlendPlaneAlphaAccurate_AVX2, false));
        Add("BlendPlaneAlphaAccurate_SSE2", s, Accurate(BlendPlaneAlphaAccurate_SSE2, false));
        Add("BlendPlaneAlphaAccurate_CPP", s, Accurate(BlendPlaneAlphaAccurate_CPP, true));

        // Packed pictures, in place.
        Add("memcpy_packed", s, Memcpy(packed(D)));
        Add("probe_RR-W(in-place)_packed", s, ProbeOf<true, 1, 1>(packed(D), {packed(S1)}));
        for (const auto& [name, fn] : std::initializer_list<std::pair<const char*, BlendFn>>{
                 {"BlendRGBA32_AVX512", BlendRGBA32_AVX512},
                 {"BlendRGBA32_AVX2", BlendRGBA32_AVX2},
                 {"BlendRGBA32_SSE2", BlendRGBA32_SSE2},
                 {"BlendRGBA32_CPP", BlendRGBA32_CPP},
                 {"BlendARGB32_AVX512", BlendARGB32_AVX512},
                 {"BlendARGB32_AVX2", BlendARGB32_AVX2},
                 {"BlendARGB32_SSE2", BlendARGB32_SSE2},
                 {"BlendARGB32_CPP", BlendARGB32_CPP}}) {
            Add(name, s, Blend(fn, 4));
        }
        Add("libyuv_ARGBBlend(in-place)", s, [](const Size& sz) -> Body {
            Picture &d = Pic(sz, 4, D), &src = Pic(sz, 4, S1);
            return [=, &d, &src] {
                libyuv::ARGBBlend(src.data(), int(src.lineSize), d.data(), int(d.lineSize),
                                  d.data(), int(d.lineSize), int(sz.width), int(sz.height));
            };
        });

        // The alpha kernels (portable: the plain names are the _CPP bodies).
        auto alphaDst = [](AlphaShape shape) {
            return [shape](const Size& sz) { return &AlphaDst(sz, shape); };
        };
        Add("probe_R-W(in-place)_multiply", s, ProbeOf<true, 1, 1>(alphaDst(MULTIPLY), {plane(A)}));
        Add("probe_R-W(in-place)_multiply32", s,
            ProbeOf<true, 4, 1>(alphaDst(MULTIPLY32), {plane(A)}));
        Add("probe_R+W_420", s, ProbeOf<false, 1, 4>(alphaDst(R420), {plane(A)}));
        Add("probe_R+W_422", s, ProbeOf<false, 1, 2>(alphaDst(R422), {plane(A)}));
        Add("probe_R+W_rgb", s, ProbeOf<false, 3, 1>(alphaDst(RRGB), {plane(A)}));
        Add("probe_R+W_extract", s, ProbeOf<false, 1, 4>(alphaDst(EXTRACT), {packed(S1)}));
        Add("probe_R-W(in-place)_insert", s, ProbeOf<true, 4, 1>(alphaDst(INSERT), {plane(A)}));
        const struct {
            const char* name;
            AlphaFn fn, cpp, sse2, avx2, avx512, byteLoop;
            AlphaShape shape;
        } alphaKernels[] = {
            {"InlpaceMultiply", InlpaceMultiply, InlpaceMultiply_CPP, InlpaceMultiply_SSE2,
             InlpaceMultiply_AVX2, InlpaceMultiply_AVX512, ByteLoops::InlpaceMultiply, MULTIPLY},
            {"InlpaceMultiplyChroma", InlpaceMultiplyChroma, InlpaceMultiplyChroma_CPP,
             InlpaceMultiplyChroma_SSE2, InlpaceMultiplyChroma_AVX2, InlpaceMultiplyChroma_AVX512,
             ByteLoops::InlpaceMultiplyChroma, MULTIPLY},
            {"InlpaceMultiplyRGBX", InlpaceMultiplyRGBX, InlpaceMultiplyRGBX_CPP,
             InlpaceMultiplyRGBX_SSE2, InlpaceMultiplyRGBX_AVX2, InlpaceMultiplyRGBX_AVX512,
             ByteLoops::InlpaceMultiplyRGBX, MULTIPLY32},
            {"InlpaceMultiplyXRGB", InlpaceMultiplyXRGB, InlpaceMultiplyXRGB_CPP,
             InlpaceMultiplyXRGB_SSE2, InlpaceMultiplyXRGB_AVX2, InlpaceMultiplyXRGB_AVX512,
             ByteLoops::InlpaceMultiplyXRGB, MULTIPLY32},
            {"RepackAlpha_420", RepackAlpha_420, RepackAlpha_420_CPP, RepackAlpha_420_SSE2,
             RepackAlpha_420_AVX2, RepackAlpha_420_AVX512, ByteLoops::RepackAlpha_420, R420},
            {"RepackAlpha_422", RepackAlpha_422, RepackAlpha_422_CPP, RepackAlpha_422_SSE2,
             RepackAlpha_422_AVX2, RepackAlpha_422_AVX512, ByteLoops::RepackAlpha_422, R422},
            {"RepackAlpha_NV12", RepackAlpha_NV12, RepackAlpha_NV12_CPP, RepackAlpha_NV12_SSE2,
             RepackAlpha_NV12_AVX2, RepackAlpha_NV12_AVX512, ByteLoops::RepackAlpha_NV12, RNV12},
            {"RepackAlpha_440", RepackAlpha_440, RepackAlpha_440_CPP, RepackAlpha_440_SSE2,
             RepackAlpha_440_AVX2, RepackAlpha_440_AVX512, ByteLoops::RepackAlpha_440, R440},
            {"RepackAlpha_RGB", RepackAlpha_RGB, RepackAlpha_RGB_CPP, RepackAlpha_RGB_SSE2,
             RepackAlpha_RGB_AVX2, RepackAlpha_RGB_AVX512, ByteLoops::RepackAlpha_RGB, RRGB},
            {"ExtractAlpha_ARGB", ExtractAlpha_ARGB, ExtractAlpha_ARGB_CPP, ExtractAlpha_ARGB_SSE2,
             ExtractAlpha_ARGB_AVX2, ExtractAlpha_ARGB_AVX512, ByteLoops::ExtractAlpha_ARGB,
             EXTRACT},
            {"ExtractAlpha_RGBA", ExtractAlpha_RGBA, ExtractAlpha_RGBA_CPP, ExtractAlpha_RGBA_SSE2,
             ExtractAlpha_RGBA_AVX2, ExtractAlpha_RGBA_AVX512, ByteLoops::ExtractAlpha_RGBA,
             EXTRACT},
            {"InsertAlpha_ARGB", InsertAlpha_ARGB, InsertAlpha_CPP, InsertAlpha_ARGB_SSE2,
             InsertAlpha_ARGB_AVX2, InsertAlpha_ARGB_AVX512, ByteLoops::InsertAlpha_ARGB, INSERT},
            {"InsertAlpha_RGBA", InsertAlpha_RGBA, InsertAlpha_RGBA_CPP, InsertAlpha_RGBA_SSE2,
             InsertAlpha_RGBA_AVX2, InsertAlpha_RGBA_AVX512, ByteLoops::InsertAlpha_RGBA, INSERT},
        };
        for (const auto& k : alphaKernels) {
            Add(k.name, s, Alpha(k.fn, k.shape));
            Add(std::string(k.name) + "_CPP", s, Alpha(k.cpp, k.shape));
            Add(std::string(k.name) + "_SSE2", s, Alpha(k.sse2, k.shape));
            Add(std::string(k.name) + "_AVX2", s, Alpha(k.avx2, k.shape));
            Add(std::string(k.name) + "_AVX512", s, Alpha(k.avx512, k.shape));
            if (!big) {
                Add(std::string("ByteLoop_") + k.name, s, Alpha(k.byteLoop, k.shape));
            }
        }
        Add("libyuv_ARGBAttenuate(in-place)", s, [](const Size& sz) -> Body {
            Picture& p = Pic(sz, 4, D);
            return [=, &p] {
                libyuv::ARGBAttenuate(p.data(), int(p.lineSize), p.data(), int(p.lineSize),
                                      int(sz.width), int(sz.height));
            };
        });
        Add("libyuv_ScalePlane_box_half", s, [](const Size& sz) -> Body {
            Picture &d = AlphaDst(sz, R420), &a = Pic(sz, 1, A);
            return [=, &d, &a] {
                libyuv::ScalePlane(a.data(), int(a.lineSize), int(sz.width), int(sz.height),
                                   d.data(), int(d.lineSize), int(sz.width / 2), int(sz.height / 2),
                                   libyuv::kFilterBox);
            };
        });
        Add("libyuv_ARGBExtractAlpha", s, [](const Size& sz) -> Body {
            Picture &d = AlphaDst(sz, EXTRACT), &p = Pic(sz, 4, S1);
            return [=, &d, &p] {
                libyuv::ARGBExtractAlpha(p.data(), int(p.lineSize), d.data(), int(d.lineSize),
                                         int(sz.width), int(sz.height));
            };
        });
        Add("libyuv_ARGBCopyYToAlpha", s, [](const Size& sz) -> Body {
            Picture &p = AlphaDst(sz, INSERT), &a = Pic(sz, 1, A);
            return [=, &p, &a] {
                libyuv::ARGBCopyYToAlpha(a.data(), int(a.lineSize), p.data(), int(p.lineSize),
                                         int(sz.width), int(sz.height));
            };
        });
    }

    // The table, per size. Goals as ratios of speed (time of the baseline over
    // time of the subject).
    const struct {
        const char* blend;
        const char* probe;
        const char* libyuv;  // the nearest libyuv operation, its fastest row
        const char* note;
    } blends[] = {
        {"BlendPlane", "probe_RR-W(in-place)", "libyuv_InterpolatePlane",
         "libyuv: (d*(256-f)+s*f+128)>>8, ours (s*(o+1)+d*(255-o))>>8"},
        {"BlendPlaneAlpha", "probe_RRR-W(in-place)", "libyuv_BlendPlane(in-place)",
         "libyuv: (s*a+d*(255-a)+255)>>8, ours a'=(a*(o+1))>>8, no +255"},
        {"exBlendPlaneAlpha", "probe_RRR+W", "libyuv_BlendPlane", "formulas as above"},
        {"BlendPlaneAlphaAccurate", "probe_RRR16+W", nullptr, ""},
        {"BlendRGBA32", "probe_RR-W(in-place)_packed", "libyuv_ARGBBlend(in-place)",
         "libyuv: premultiplied s+(d*(256-a))>>8, alpha set to 255"},
        {"BlendARGB32", "probe_RR-W(in-place)_packed", "libyuv_ARGBBlend(in-place)", "as above"},
    };
    for (const auto& b : blends) {
        const std::string k = b.blend;
        Compare(k + "_AVX512", b.probe, 0.95, "", "1080p");
        if (b.libyuv) {
            Compare(k + "_AVX512", b.libyuv, 1.0, b.note);
        }
        Compare(k + "_AVX512", k + "_AVX2", 0.97,
                "never slower than AVX2 (3% for noise: past the cache both run the AVX2 rows)");
        Compare(k + "_AVX2", k + "_SSE2");
        Compare(k, k + "_AVX512", 0, "plain name (chosen at load)");
        Compare(k + "_CPP", b.probe);
    }
    Compare("BlendPlane_AVX512", "memcpy_plane");
    Compare("BlendPlaneAlpha_SSE2", "libyuv_BlendPlane_SSSE3(in-place)");
    Compare("exBlendPlaneAlpha_SSE2", "libyuv_BlendPlane_SSSE3");
    const struct {
        const char* kernel;
        const char* probe;
    } alphaKernels[] = {
        {"InlpaceMultiply", "probe_R-W(in-place)_multiply"},
        {"InlpaceMultiplyChroma", "probe_R-W(in-place)_multiply"},
        {"InlpaceMultiplyRGBX", "probe_R-W(in-place)_multiply32"},
        {"InlpaceMultiplyXRGB", "probe_R-W(in-place)_multiply32"},
        {"RepackAlpha_420", "probe_R+W_420"},
        {"RepackAlpha_422", "probe_R+W_422"},
        {"RepackAlpha_NV12", "probe_R+W_422"},
        {"RepackAlpha_440", "probe_R+W_422"},
        {"RepackAlpha_RGB", "probe_R+W_rgb"},
        {"ExtractAlpha_ARGB", "probe_R+W_extract"},
        {"ExtractAlpha_RGBA", "probe_R+W_extract"},
        {"InsertAlpha_ARGB", "probe_R-W(in-place)_insert"},
        {"InsertAlpha_RGBA", "probe_R-W(in-place)_insert"},
    };
    for (const auto& p : alphaKernels) {
        const std::string k = p.kernel;
        Compare(k, p.probe, 0.8, "plain name (chosen at load)", "8K");
        Compare(k + "_AVX512", k + "_AVX2", 0.97, "never slower than AVX2 (3% for noise)");
        Compare(k + "_AVX2", k + "_SSE2");
        Compare(k + "_SSE2", k + "_CPP");
        Compare(k, k + "_CPP", 0, "plain name over the portable form");
        Compare(std::string(p.kernel) + "_CPP", std::string("ByteLoop_") + p.kernel);
    }
    // ARGBAttenuate moves 8 bytes a pixel, the separate alpha plane makes
    // ours 9: the probe of our streams against it is the best ratio there is.
    // ARGBCopyYToAlpha reads and writes what ours does.
    Compare("probe_R-W(in-place)_multiply32", "libyuv_ARGBAttenuate(in-place)", 0,
            "our streams' limit against libyuv's (9 bytes a pixel against 8)");
    for (const char* k : {"InlpaceMultiplyXRGB", "InlpaceMultiplyRGBX"}) {
        Compare(k, "libyuv_ARGBAttenuate(in-place)", 1.0,
                "libyuv: own alpha, one stream; ours: separate alpha plane");
        Compare(k, "libyuv_ARGBCopyYToAlpha", 1.0,
                "same reads and writes, no arithmetic on libyuv's side");
    }
    Compare("RepackAlpha_420", "libyuv_ScalePlane_box_half", 1.0,
            "libyuv rounds (+2)>>2, ours truncates");
    Compare("ExtractAlpha_RGBA", "libyuv_ARGBExtractAlpha", 1.0, "same operation");
    Compare("InsertAlpha_RGBA", "libyuv_ARGBCopyYToAlpha", 1.0, "same operation");
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options;
    if (!bench::Start(argc, argv, options, "Kernels")) {
        return 2;
    }
    RegisterAll();
    bench::Preface(
        "Speed = time(baseline) / time(ours): > 1, ours is faster. Probes read and write the "
        "kernel's streams in lockstep with the widest vectors and no arithmetic (the memory "
        "limit).");
    for (const Size& s : SIZES) {
        for (const Row& r : g_rows) {
            const auto a = g_bodies.find(r.subject + "/" + s.name);
            const auto b = g_bodies.find(r.baseline + "/" + s.name);
            if (a == g_bodies.end() || b == g_bodies.end()) {
                continue;
            }
            const bool goalHere = r.only.empty() || r.only == s.name;
            bench::Register({s.name, r.subject, r.baseline, false, goalHere ? r.goal : 0, r.note},
                            [a, b] {
                                return bench::Sides{a->second, b->second};
                            });
        }
    }
    return bench::RunRegistered();
}
