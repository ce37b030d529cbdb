// Throughput of the pixel kernels beside baselines measured in the same run:
// memcpy of the destination size, libyuv where it has the same operation, and
// byte-at-a-time loops for the portable forms. Ends with a table of ratios.
#include "Kernels/EffectsFFKernels.h"

#include "ByteLoops.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Size {
    const char* name;
    uint32_t width, height;
};
constexpr Size SIZES[] = {{"1080p", 1920, 1080}, {"2160p", 3840, 2160}};

// One plane or packed picture, 64-byte aligned, filled with noise so no
// kernel meets a uniform fast case.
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
    const uint16_t* weights() const { return reinterpret_cast<const uint16_t*>(m_data.get()); }

    uint32_t lineSize;
    size_t bytes;

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> m_data;
};

// Weights in 0..256 for the accurate blend.
Picture Weights(uint32_t width, uint32_t height) {
    Picture w(2 * width, height);
    uint16_t* p = reinterpret_cast<uint16_t*>(w.data());
    for (size_t i = 0; i < w.bytes / 2; ++i) {
        p[i] = uint16_t(p[i] % 257);
    }
    return w;
}

constexpr uint8_t OPACITY = 200;

// Everything AVX and above, so libyuv falls back to its SSSE3/SSE2 rows.
constexpr int LIBYUV_SSE_ONLY =
    ~(libyuv::kCpuHasAVX | libyuv::kCpuHasAVX2 | libyuv::kCpuHasFMA3 | libyuv::kCpuHasF16C |
      libyuv::kCpuHasGFNI | libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL |
      libyuv::kCpuHasAVX512VNNI | libyuv::kCpuHasAVX512VBMI | libyuv::kCpuHasAVX512VBMI2 |
      libyuv::kCpuHasAVX512VBITALG | libyuv::kCpuHasAVX512VPOPCNTDQ);

struct CpuMask {
    explicit CpuMask(int flags) { libyuv::MaskCpuFlags(flags); }
    ~CpuMask() { libyuv::MaskCpuFlags(-1); }
};

using Body = std::function<void()>;
using Setup = std::function<Body(const Size&)>;

// bytesOut: bytes of the destination per run; the counters report them.
void Add(const std::string& name, size_t (*bytesOut)(const Size&), Setup setup, int mask = -1) {
    for (const Size& size : SIZES) {
        benchmark::RegisterBenchmark((name + "/" + size.name).c_str(), [=](benchmark::State&
                                                                               state) {
            const Body body = setup(size);
            CpuMask cpu(mask);
            for (auto _ : state) {
                body();
                benchmark::ClobberMemory();
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesOut(size)));
            state.SetItemsProcessed(int64_t(state.iterations()) * size.width * size.height);
        })->Unit(benchmark::kMicrosecond);
    }
}

size_t PlaneBytes(const Size& s) {
    return size_t(s.width) * s.height;
}
size_t PackedBytes(const Size& s) {
    return 4 * PlaneBytes(s);
}
size_t HalfBytes(const Size& s) {
    return PlaneBytes(s) / 4;
}
size_t RowHalfBytes(const Size& s) {
    return PlaneBytes(s) / 2;
}
size_t TripleBytes(const Size& s) {
    return 3 * PlaneBytes(s);
}

using BlendFn = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t);
using AlphaBlendFn = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*,
                              uint32_t, uint32_t, uint32_t, uint8_t);
using ExBlendFn = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t,
                           const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t);
using AccurateFn = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t,
                            const uint16_t*, uint32_t, uint32_t, uint32_t);
using AlphaFn = void (*)(uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t);

// Two planes or pictures in, the destination blended in place.
void AddBlend(const std::string& name, BlendFn fn, uint32_t bpp) {
    Add(name, bpp == 1 ? PlaneBytes : PackedBytes, [=](const Size& s) -> Body {
        auto d = std::make_shared<Picture>(bpp * s.width, s.height);
        auto src = std::make_shared<Picture>(bpp * s.width, s.height);
        return [=] {
            fn(d->data(), d->lineSize, src->data(), src->lineSize, s.width, s.height, OPACITY);
        };
    });
}

void AddAlphaBlend(const std::string& name, AlphaBlendFn fn) {
    Add(name, PlaneBytes, [=](const Size& s) -> Body {
        auto d = std::make_shared<Picture>(s.width, s.height);
        auto src = std::make_shared<Picture>(s.width, s.height);
        auto a = std::make_shared<Picture>(s.width, s.height);
        return [=] {
            fn(d->data(), d->lineSize, src->data(), src->lineSize, a->data(), a->lineSize, s.width,
               s.height, OPACITY);
        };
    });
}

// Three planes in, one out, like libyuv's BlendPlane.
void AddExBlend(const std::string& name, ExBlendFn fn) {
    Add(name, PlaneBytes, [=](const Size& s) -> Body {
        auto d = std::make_shared<Picture>(s.width, s.height);
        auto s1 = std::make_shared<Picture>(s.width, s.height);
        auto s2 = std::make_shared<Picture>(s.width, s.height);
        auto a = std::make_shared<Picture>(s.width, s.height);
        return [=] {
            fn(d->data(), d->lineSize, s1->data(), s1->lineSize, s2->data(), s2->lineSize,
               a->data(), a->lineSize, s.width, s.height, OPACITY);
        };
    });
}

void AddAccurate(const std::string& name, AccurateFn fn, bool lineSizeInElements) {
    Add(name, PlaneBytes, [=](const Size& s) -> Body {
        auto d = std::make_shared<Picture>(s.width, s.height);
        auto s1 = std::make_shared<Picture>(s.width, s.height);
        auto s2 = std::make_shared<Picture>(s.width, s.height);
        auto w = std::make_shared<Picture>(Weights(s.width, s.height));
        const uint32_t wl = lineSizeInElements ? w->lineSize / 2 : w->lineSize;
        return [=] {
            fn(d->data(), d->lineSize, s1->data(), s1->lineSize, s2->data(), s2->lineSize,
               w->weights(), wl, s.width, s.height);
        };
    });
}

// dst geometry (row bytes, rows) and src bytes per pixel for the alpha kernels.
struct AlphaShape {
    uint32_t dstRowNum, dstRowDen, dstRowsDen, srcBpp;
    size_t (*bytesOut)(const Size&);
};
constexpr AlphaShape MULTIPLY{1, 1, 1, 1, PlaneBytes}, MULTIPLY32{4, 1, 1, 1, PackedBytes},
    R420{1, 2, 2, 1, HalfBytes}, R422{1, 2, 1, 1, RowHalfBytes}, RNV12{1, 1, 2, 1, RowHalfBytes},
    R440{1, 1, 2, 1, RowHalfBytes}, RRGB{3, 1, 1, 1, TripleBytes}, EXTRACT{1, 1, 1, 4, PlaneBytes},
    INSERT{4, 1, 1, 1, PackedBytes};

void AddAlpha(const std::string& name, AlphaFn fn, AlphaShape shape) {
    Add(name, shape.bytesOut, [=](const Size& s) -> Body {
        auto d = std::make_shared<Picture>(s.width * shape.dstRowNum / shape.dstRowDen,
                                           s.height / shape.dstRowsDen);
        auto src = std::make_shared<Picture>(shape.srcBpp * s.width, s.height);
        return [=] { fn(d->data(), d->lineSize, src->data(), src->lineSize, s.width, s.height); };
    });
}

void AddMemcpy(const std::string& name, size_t (*bytesOut)(const Size&)) {
    Add(name, bytesOut, [=](const Size& s) -> Body {
        auto d = std::make_shared<Picture>(uint32_t(bytesOut(s)), 1);
        auto src = std::make_shared<Picture>(uint32_t(bytesOut(s)), 1);
        return [=] { std::memcpy(d->data(), src->data(), d->bytes); };
    });
}

void AddLibyuvBlendPlane(const std::string& name, int mask) {
    Add(
        name, PlaneBytes,
        [](const Size& s) -> Body {
            auto d = std::make_shared<Picture>(s.width, s.height);
            auto s1 = std::make_shared<Picture>(s.width, s.height);
            auto s2 = std::make_shared<Picture>(s.width, s.height);
            auto a = std::make_shared<Picture>(s.width, s.height);
            return [=] {
                libyuv::BlendPlane(s1->data(), int(s.width), s2->data(), int(s.width), a->data(),
                                   int(s.width), d->data(), int(s.width), int(s.width),
                                   int(s.height));
            };
        },
        mask);
}

void RegisterAll() {
    AddMemcpy("memcpy_plane", PlaneBytes);
    AddMemcpy("memcpy_packed", PackedBytes);

    AddBlend("BlendPlane_SSE2", BlendPlane_SSE2, 1);
    AddBlend("BlendPlane_CPP", BlendPlane_CPP, 1);
    AddBlend("ByteLoop_BlendPlane", ByteLoops::BlendPlane, 1);
    AddAlphaBlend("BlendPlaneAlpha_SSE2", BlendPlaneAlpha_SSE2);
    AddAlphaBlend("BlendPlaneAlpha_CPP", BlendPlaneAlpha_CPP);
    AddAlphaBlend("ByteLoop_BlendPlaneAlpha", ByteLoops::BlendPlaneAlpha);
    AddExBlend("exBlendPlaneAlpha_SSE2", exBlendPlaneAlpha_SSE2);
    AddExBlend("exBlendPlaneAlpha_CPP", exBlendPlaneAlpha_CPP);
    AddExBlend("ByteLoop_exBlendPlaneAlpha", ByteLoops::exBlendPlaneAlpha);
    AddLibyuvBlendPlane("libyuv_BlendPlane_SSSE3", LIBYUV_SSE_ONLY);
    AddLibyuvBlendPlane("libyuv_BlendPlane_default", -1);
    AddAccurate("BlendPlaneAlphaAccurate_SSE2", BlendPlaneAlphaAccurate_SSE2, false);
    AddAccurate("BlendPlaneAlphaAccurate_CPP", BlendPlaneAlphaAccurate_CPP, true);
    AddAccurate("ByteLoop_BlendPlaneAlphaAccurate", ByteLoops::BlendPlaneAlphaAccurate, true);

    AddBlend("BlendRGBA32_SSE2", BlendRGBA32_SSE2, 4);
    AddBlend("BlendARGB32_SSE2", BlendARGB32_SSE2, 4);
    AddBlend("BlendRGBA32_CPP", BlendRGBA32_CPP, 4);
    AddBlend("BlendARGB32_CPP", BlendARGB32_CPP, 4);
    AddBlend("ByteLoop_BlendRGBA32", ByteLoops::BlendRGBA32, 4);
    AddBlend("ByteLoop_BlendARGB32", ByteLoops::BlendARGB32, 4);
    Add("libyuv_ARGBBlend", PackedBytes, [](const Size& s) -> Body {
        auto d = std::make_shared<Picture>(4 * s.width, s.height);
        auto s0 = std::make_shared<Picture>(4 * s.width, s.height);
        auto s1 = std::make_shared<Picture>(4 * s.width, s.height);
        return [=] {
            libyuv::ARGBBlend(s0->data(), int(s0->lineSize), s1->data(), int(s1->lineSize),
                              d->data(), int(d->lineSize), int(s.width), int(s.height));
        };
    });

    AddAlpha("InlpaceMultiply", InlpaceMultiply, MULTIPLY);
    AddAlpha("ByteLoop_InlpaceMultiply", ByteLoops::InlpaceMultiply, MULTIPLY);
    AddAlpha("InlpaceMultiplyChroma", InlpaceMultiplyChroma, MULTIPLY);
    AddAlpha("ByteLoop_InlpaceMultiplyChroma", ByteLoops::InlpaceMultiplyChroma, MULTIPLY);
    AddAlpha("InlpaceMultiplyRGBX", InlpaceMultiplyRGBX, MULTIPLY32);
    AddAlpha("ByteLoop_InlpaceMultiplyRGBX", ByteLoops::InlpaceMultiplyRGBX, MULTIPLY32);
    AddAlpha("InlpaceMultiplyXRGB", InlpaceMultiplyXRGB, MULTIPLY32);
    AddAlpha("ByteLoop_InlpaceMultiplyXRGB", ByteLoops::InlpaceMultiplyXRGB, MULTIPLY32);
    Add("libyuv_ARGBAttenuate", PackedBytes, [](const Size& s) -> Body {
        auto p = std::make_shared<Picture>(4 * s.width, s.height);
        return [=] {
            libyuv::ARGBAttenuate(p->data(), int(p->lineSize), p->data(), int(p->lineSize),
                                  int(s.width), int(s.height));
        };
    });
    AddAlpha("RepackAlpha_420", RepackAlpha_420, R420);
    AddAlpha("ByteLoop_RepackAlpha_420", ByteLoops::RepackAlpha_420, R420);
    AddAlpha("RepackAlpha_422", RepackAlpha_422, R422);
    AddAlpha("ByteLoop_RepackAlpha_422", ByteLoops::RepackAlpha_422, R422);
    AddAlpha("RepackAlpha_NV12", RepackAlpha_NV12, RNV12);
    AddAlpha("ByteLoop_RepackAlpha_NV12", ByteLoops::RepackAlpha_NV12, RNV12);
    AddAlpha("RepackAlpha_440", RepackAlpha_440, R440);
    AddAlpha("ByteLoop_RepackAlpha_440", ByteLoops::RepackAlpha_440, R440);
    AddAlpha("RepackAlpha_RGB", RepackAlpha_RGB, RRGB);
    AddAlpha("ByteLoop_RepackAlpha_RGB", ByteLoops::RepackAlpha_RGB, RRGB);
    AddAlpha("ExtractAlpha_ARGB", ExtractAlpha_ARGB, EXTRACT);
    AddAlpha("ByteLoop_ExtractAlpha_ARGB", ByteLoops::ExtractAlpha_ARGB, EXTRACT);
    AddAlpha("ExtractAlpha_RGBA", ExtractAlpha_RGBA, EXTRACT);
    AddAlpha("ByteLoop_ExtractAlpha_RGBA", ByteLoops::ExtractAlpha_RGBA, EXTRACT);
    AddAlpha("InsertAlpha_ARGB", InsertAlpha_ARGB, INSERT);
    AddAlpha("ByteLoop_InsertAlpha_ARGB", ByteLoops::InsertAlpha_ARGB, INSERT);
    AddAlpha("InsertAlpha_RGBA", InsertAlpha_RGBA, INSERT);
    AddAlpha("ByteLoop_InsertAlpha_RGBA", ByteLoops::InsertAlpha_RGBA, INSERT);
}

// Keeps each run's time per iteration for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

struct Ratio {
    const char* what;
    std::string slower, faster;  // ratio = time(slower) / time(faster)
    const char* goal;
};

void PrintRatios(const std::map<std::string, double>& times) {
    std::vector<Ratio> ratios;
    for (const char* size : {"1080p", "2160p"}) {
        const std::string at = std::string("/") + size;
        for (const char* k : {"BlendPlaneAlpha_SSE2", "exBlendPlaneAlpha_SSE2"}) {
            ratios.push_back({"speed-up over libyuv BlendPlane SSSE3",
                              "libyuv_BlendPlane_SSSE3" + at, k + at, "> 1 at 1080p"});
            ratios.push_back({"speed-up over libyuv BlendPlane default (AVX2)",
                              "libyuv_BlendPlane_default" + at, k + at, ">= 1 (stretch)"});
        }
        ratios.push_back({"time over memcpy of the plane", "BlendPlane_SSE2" + at,
                          "memcpy_plane" + at, "<= 1.25 at 2160p"});
        for (const char* k : {"BlendRGBA32_SSE2", "BlendARGB32_SSE2"}) {
            ratios.push_back({"pixel rate over libyuv ARGBBlend", "libyuv_ARGBBlend" + at, k + at,
                              ">= 1.5 at 1080p"});
            ratios.push_back({"time over memcpy of the picture", k + at, "memcpy_packed" + at, ""});
        }
        for (const char* k : {"InlpaceMultiplyRGBX", "InlpaceMultiplyXRGB"}) {
            ratios.push_back(
                {"pixel rate over libyuv ARGBAttenuate", "libyuv_ARGBAttenuate" + at, k + at, ""});
        }
        for (const char* k : {"BlendPlane", "BlendPlaneAlpha", "exBlendPlaneAlpha",
                              "BlendPlaneAlphaAccurate", "BlendRGBA32", "BlendARGB32"}) {
            ratios.push_back({"speed-up over the byte loop", std::string("ByteLoop_") + k + at,
                              std::string(k) + "_CPP" + at, ">= 5"});
            ratios.push_back({"SSE2 speed-up over the portable form", std::string(k) + "_CPP" + at,
                              std::string(k) + "_SSE2" + at, ""});
        }
        for (const char* k :
             {"InlpaceMultiply", "InlpaceMultiplyChroma", "InlpaceMultiplyRGBX",
              "InlpaceMultiplyXRGB", "RepackAlpha_420", "RepackAlpha_422", "RepackAlpha_NV12",
              "RepackAlpha_440", "RepackAlpha_RGB", "ExtractAlpha_ARGB", "ExtractAlpha_RGBA",
              "InsertAlpha_ARGB", "InsertAlpha_RGBA"}) {
            ratios.push_back(
                {"speed-up over the byte loop", std::string("ByteLoop_") + k + at, k + at, ">= 5"});
        }
    }
    std::printf("\n%-36s %-48s %8s  %s\n", "kernel", "ratio", "value", "goal");
    for (const Ratio& r : ratios) {
        const auto slower = times.find(r.slower), faster = times.find(r.faster);
        if (slower == times.end() || faster == times.end()) {
            continue;
        }
        const bool timeOver = std::string(r.what).rfind("time over", 0) == 0;
        const std::string& subject = timeOver ? r.slower : r.faster;
        std::printf("%-36s %-48s %8.2f  %s\n", subject.c_str(), r.what,
                    slower->second / faster->second, r.goal);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatios(reporter.times);
    return 0;
}
