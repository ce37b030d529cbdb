// The pixel kernels beside their baselines, measured in one run on one core:
// a bandwidth probe of the same streams (the physical limit), memcpy, libyuv's
// like-for-like kernels and, for the portable forms, byte-at-a-time loops.
// Repetitions of every benchmark are interleaved at random (ours and the
// baselines alternate); the table gives the ratio of the minima and of the
// medians. Prints that one table.
//
// Options: EFFECTSFF_BENCH_CPU=N picks the core (default: the last one this
// process may run on); Google Benchmark flags pass through (for example
// --benchmark_repetitions=20 or --benchmark_filter=Blend).
#include "Kernels/EffectsFFKernels.h"

#include "ByteLoops.h"

#include <benchmark/benchmark.h>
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
// Each step reads R 32-byte blocks of every input and writes OUT blocks of
// the output (reading them first when in place), each the OR of the step's
// input blocks: no arithmetic to wait for and no chain from step to step, so
// what is left is the memory traffic, in the kernel's order.
#define PROBE_AVX2 __attribute__((target("avx2")))

PROBE_AVX2 inline __m256i Load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <int R>
PROBE_AVX2 inline __m256i OrBlocks(__m256i v, const uint8_t* p) {
    for (int k = 0; k < R; ++k) {
        v = _mm256_or_si256(v, Load32(p + 32 * k));
    }
    return v;
}

template <bool IN_PLACE, int OUT, int... R, size_t... I>
PROBE_AVX2 void Probe(uint8_t* out, const uint8_t* const* in, size_t steps,
                      std::index_sequence<I...>) {
    for (size_t s = 0; s < steps; ++s) {
        __m256i v = _mm256_setzero_si256();
        ((v = OrBlocks<R>(v, in[I] + s * 32 * R)), ...);
        uint8_t* d = out + s * 32 * OUT;
        for (int k = 0; k < OUT; ++k) {
            const __m256i w = IN_PLACE ? _mm256_or_si256(Load32(d + 32 * k), v) : v;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * k), w);
        }
    }
}

using Body = std::function<void()>;
using Setup = std::function<Body(const Size&)>;

// Every benchmark's repetitions, as the reporter hands them over.
struct Timing {
    double min = 0, median = 0;
};
std::map<std::string, Timing> g_timings;

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void Add(const std::string& name, const Size& size, Setup setup, int cpuMask = -1) {
    const Body body = setup(size);
    benchmark::RegisterBenchmark((name + "/" + size.name).c_str(),
                                 [=](benchmark::State& state) {
                                     libyuv::MaskCpuFlags(cpuMask);
                                     for (auto _ : state) {
                                         body();
                                         benchmark::ClobberMemory();
                                     }
                                     libyuv::MaskCpuFlags(-1);
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", Min);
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
        const size_t steps = out->bytes / (32 * OUT);
        return [=] {
            Probe<IN_PLACE, OUT, R...>(out->data(), in.data(), steps,
                                       std::index_sequence_for<decltype(R)...>{});
        };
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
    double goal;  // 0: no goal, shown for information
};
std::vector<Row> g_rows;

void Compare(const std::string& subject, const std::string& baseline, double goal = 0,
             const std::string& note = "") {
    g_rows.push_back({subject, baseline, note, goal});
}

void RegisterAll() {
    for (const Size& s : SIZES) {
        auto plane = [](int role) { return [role](const Size& sz) { return &Pic(sz, 1, role); }; };
        auto packed = [](int role) { return [role](const Size& sz) { return &Pic(sz, 4, role); }; };
        const bool big = std::string(s.name) != "1080p";

        // Two planes, in place: read d and s, write d.
        Add("memcpy_plane", s, Memcpy(plane(D)));
        Add("probe_RR-W(in-place)", s, ProbeOf<true, 1, 1>(plane(D), {plane(S1)}));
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
        Add("exBlendPlaneAlpha_AVX2", s, ExBlend(exBlendPlaneAlpha_AVX2));
        Add("exBlendPlaneAlpha_SSE2", s, ExBlend(exBlendPlaneAlpha_SSE2));
        Add("exBlendPlaneAlpha_CPP", s, ExBlend(exBlendPlaneAlpha_CPP));
        Add("libyuv_BlendPlane", s, libyuvBlend(false));
        Add("libyuv_BlendPlane_SSSE3", s, libyuvBlend(false), LIBYUV_SSE_ONLY);

        // Two planes and 16-bit weights into a fourth.
        Add("probe_RRR16+W", s,
            ProbeOf<false, 1, 1, 1, 2>(
                plane(D), {plane(S1), plane(S2), [](const Size& sz) { return &Pic(sz, 2, A); }}));
        Add("BlendPlaneAlphaAccurate_AVX2", s, Accurate(BlendPlaneAlphaAccurate_AVX2, false));
        Add("BlendPlaneAlphaAccurate_SSE2", s, Accurate(BlendPlaneAlphaAccurate_SSE2, false));
        Add("BlendPlaneAlphaAccurate_CPP", s, Accurate(BlendPlaneAlphaAccurate_CPP, true));

        // Packed pictures, in place.
        Add("memcpy_packed", s, Memcpy(packed(D)));
        Add("probe_RR-W(in-place)_packed", s, ProbeOf<true, 1, 1>(packed(D), {packed(S1)}));
        for (const auto& [name, fn] : std::initializer_list<std::pair<const char*, BlendFn>>{
                 {"BlendRGBA32_AVX2", BlendRGBA32_AVX2},
                 {"BlendRGBA32_SSE2", BlendRGBA32_SSE2},
                 {"BlendRGBA32_CPP", BlendRGBA32_CPP},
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
            AlphaFn fn, byteLoop;
            AlphaShape shape;
        } alphaKernels[] = {
            {"InlpaceMultiply", InlpaceMultiply, ByteLoops::InlpaceMultiply, MULTIPLY},
            {"InlpaceMultiplyChroma", InlpaceMultiplyChroma, ByteLoops::InlpaceMultiplyChroma,
             MULTIPLY},
            {"InlpaceMultiplyRGBX", InlpaceMultiplyRGBX, ByteLoops::InlpaceMultiplyRGBX,
             MULTIPLY32},
            {"InlpaceMultiplyXRGB", InlpaceMultiplyXRGB, ByteLoops::InlpaceMultiplyXRGB,
             MULTIPLY32},
            {"RepackAlpha_420", RepackAlpha_420, ByteLoops::RepackAlpha_420, R420},
            {"RepackAlpha_422", RepackAlpha_422, ByteLoops::RepackAlpha_422, R422},
            {"RepackAlpha_NV12", RepackAlpha_NV12, ByteLoops::RepackAlpha_NV12, RNV12},
            {"RepackAlpha_440", RepackAlpha_440, ByteLoops::RepackAlpha_440, R440},
            {"RepackAlpha_RGB", RepackAlpha_RGB, ByteLoops::RepackAlpha_RGB, RRGB},
            {"ExtractAlpha_ARGB", ExtractAlpha_ARGB, ByteLoops::ExtractAlpha_ARGB, EXTRACT},
            {"ExtractAlpha_RGBA", ExtractAlpha_RGBA, ByteLoops::ExtractAlpha_RGBA, EXTRACT},
            {"InsertAlpha_ARGB", InsertAlpha_ARGB, ByteLoops::InsertAlpha_ARGB, INSERT},
            {"InsertAlpha_RGBA", InsertAlpha_RGBA, ByteLoops::InsertAlpha_RGBA, INSERT},
        };
        for (const auto& k : alphaKernels) {
            Add(k.name, s, Alpha(k.fn, k.shape));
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
    Compare("BlendPlane_AVX2", "probe_RR-W(in-place)", 0.95);
    Compare("BlendPlane_SSE2", "probe_RR-W(in-place)");
    Compare("BlendPlane_AVX2", "BlendPlane_SSE2");
    Compare("BlendPlane", "BlendPlane_AVX2", 0, "plain name (chosen at load)");
    Compare("BlendPlane_AVX2", "memcpy_plane");
    Compare("BlendPlane_AVX2", "libyuv_InterpolatePlane", 0,
            "libyuv: (d*(256-f)+s*f+128)>>8, ours (s*(o+1)+d*(255-o))>>8");
    Compare("BlendPlane_CPP", "probe_RR-W(in-place)");
    Compare("BlendPlaneAlpha_AVX2", "probe_RRR-W(in-place)", 0.95);
    Compare("BlendPlaneAlpha_AVX2", "libyuv_BlendPlane(in-place)", 1.0,
            "libyuv: (s*a+d*(255-a)+255)>>8, ours a'=(a*(o+1))>>8, no +255");
    Compare("BlendPlaneAlpha_SSE2", "libyuv_BlendPlane_SSSE3(in-place)");
    Compare("BlendPlaneAlpha_AVX2", "BlendPlaneAlpha_SSE2");
    Compare("BlendPlaneAlpha_CPP", "probe_RRR-W(in-place)");
    Compare("exBlendPlaneAlpha_AVX2", "probe_RRR+W", 0.95);
    Compare("exBlendPlaneAlpha_AVX2", "libyuv_BlendPlane", 1.0, "formulas as above");
    Compare("exBlendPlaneAlpha_SSE2", "libyuv_BlendPlane_SSSE3");
    Compare("exBlendPlaneAlpha_AVX2", "exBlendPlaneAlpha_SSE2");
    Compare("exBlendPlaneAlpha_CPP", "probe_RRR+W");
    Compare("BlendPlaneAlphaAccurate_AVX2", "probe_RRR16+W");
    Compare("BlendPlaneAlphaAccurate_AVX2", "BlendPlaneAlphaAccurate_SSE2");
    Compare("BlendPlaneAlphaAccurate_CPP", "probe_RRR16+W");
    for (const char* k : {"BlendRGBA32", "BlendARGB32"}) {
        const std::string avx2 = std::string(k) + "_AVX2";
        Compare(avx2, "libyuv_ARGBBlend(in-place)", 1.5,
                "libyuv: premultiplied s+(d*(256-a))>>8, alpha set to 255");
        Compare(avx2, "probe_RR-W(in-place)_packed");
        Compare(avx2, std::string(k) + "_SSE2");
        Compare(std::string(k) + "_CPP", "probe_RR-W(in-place)_packed");
    }
    const struct {
        const char* kernel;
        const char* probe;
    } portable[] = {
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
    for (const auto& p : portable) {
        Compare(p.kernel, p.probe, 0.8);
        Compare(p.kernel, std::string("ByteLoop_") + p.kernel);
    }
    Compare("InlpaceMultiplyRGBX", "libyuv_ARGBAttenuate(in-place)", 0,
            "libyuv: own alpha, one stream; ours: separate alpha plane");
    Compare("RepackAlpha_420", "libyuv_ScalePlane_box_half", 0,
            "libyuv rounds (+2)>>2, ours truncates");
    Compare("ExtractAlpha_RGBA", "libyuv_ARGBExtractAlpha", 0, "same operation");
    Compare("InsertAlpha_RGBA", "libyuv_ARGBCopyYToAlpha", 0, "same operation");
}

// Keeps the minimum and median of every benchmark's repetitions.
class TableReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.error_occurred) {
                continue;
            }
            Timing& t = g_timings[run.run_name.str()];
            if (run.aggregate_name == "min") {
                t.min = run.GetAdjustedRealTime();
            } else if (run.aggregate_name == "median") {
                t.median = run.GetAdjustedRealTime();
            }
        }
    }
};

void PrintTable(int cpu, int repetitions) {
    std::printf(
        "Kernels on core %d, %d interleaved repetitions each; speed = time(baseline) / "
        "time(subject), > 1: the subject is faster; goals and 'met' judge the minima; times are "
        "the minima of wall time per call. Probes read and write the kernel's streams in "
        "lockstep with AVX2 loads and stores and no arithmetic (the memory limit).\n\n",
        cpu, repetitions);
    std::printf("%-6s %-30s %-34s %9s %9s %7s %7s %6s %4s  %s\n", "size", "subject", "baseline",
                "min us", "base us", "min", "median", "goal", "met", "note");
    for (const Size& s : SIZES) {
        for (const Row& r : g_rows) {
            const auto a = g_timings.find(r.subject + "/" + s.name);
            const auto b = g_timings.find(r.baseline + "/" + s.name);
            if (a == g_timings.end() || b == g_timings.end() || a->second.min <= 0 ||
                a->second.median <= 0) {
                continue;
            }
            const double byMin = b->second.min / a->second.min;
            const double byMedian = b->second.median / a->second.median;
            char goal[16] = "";
            const char* met = "";
            if (r.goal > 0) {
                std::snprintf(goal, sizeof goal, ">=%.2f", r.goal);
                met = byMin >= r.goal ? "yes" : "no";
            }
            std::printf("%-6s %-30s %-34s %9.1f %9.1f %7.2f %7.2f %6s %4s  %s\n", s.name,
                        r.subject.c_str(), r.baseline.c_str(), a->second.min, b->second.min, byMin,
                        byMedian, goal, met, r.note.c_str());
        }
        std::printf("\n");
    }
}

// Pins the process to one core: EFFECTSFF_BENCH_CPU, or the last allowed one.
int PinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return -1;
    }
    int cpu = -1;
    if (const char* env = std::getenv("EFFECTSFF_BENCH_CPU")) {
        cpu = std::atoi(env);
    } else {
        for (int i = 0; i < CPU_SETSIZE; ++i) {
            if (CPU_ISSET(i, &allowed)) {
                cpu = i;
            }
        }
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int cpu = PinToOneCore();
    // Defaults for a fair table: interleaved repetitions, only their
    // aggregates kept. Flags given on the command line come later and win.
    int repetitions = 9;
    std::vector<std::string> defaults = {"--benchmark_repetitions=" + std::to_string(repetitions),
                                         "--benchmark_enable_random_interleaving=true",
                                         "--benchmark_report_aggregates_only=true",
                                         "--benchmark_min_time=0.05"};
    std::vector<char*> args = {argv[0]};
    for (std::string& d : defaults) {
        args.push_back(d.data());
    }
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
        if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0) {
            repetitions = std::atoi(argv[i] + 24);
        }
    }
    int count = int(args.size());
    RegisterAll();
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintTable(cpu, repetitions);
    return 0;
}
