// The picture deinterlacer on planar 4:2:0 beside memcpy of the same bytes
// (every source byte read and every destination byte written once: the
// bandwidth limit) and beside its portable form as the library builds it
// (plain -O3, no target flags). Repetitions are interleaved; the table at the
// end gives min and median of each ratio.
#include "Kernels/EffectsFFKernels.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Size {
    const char* name;
    int width, height;
};
// Cache-resident, the goal's size, memory-resident.
constexpr Size SIZES[] = {{"320x240", 320, 240}, {"1080p", 1920, 1080}, {"2160p", 3840, 2160}};

struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
};

// Three planes, 64-byte line sizes, filled with noise.
struct Picture420 {
    Picture420(int width, int height) {
        std::mt19937 rng(uint32_t(width * height));
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? width : width / 2;
            const int h = p == 0 ? height : height / 2;
            lineSize[p] = (w + 63) / 64 * 64;
            bytes[p] = size_t(lineSize[p]) * size_t(h);
            planes[p].reset(static_cast<uint8_t*>(std::aligned_alloc(64, bytes[p])));
            for (size_t i = 0; i < bytes[p]; ++i) {
                planes[p].get()[i] = uint8_t(rng());
            }
            data[p] = planes[p].get();
        }
    }
    size_t Total() const { return bytes[0] + bytes[1] + bytes[2]; }

    std::unique_ptr<uint8_t, Free> planes[3];
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    int lineSize[4] = {0, 0, 0, 0};
    size_t bytes[3] = {0, 0, 0};
};

using Kernel = int (*)(uint8_t* const[4], const int[4], const uint8_t* const[4], const int[4], int,
                       int, int);

void AddKernel(const char* name, Kernel kernel) {
    for (const Size& size : SIZES) {
        benchmark::RegisterBenchmark(
            (std::string(name) + "/" + size.name).c_str(), [kernel, size](benchmark::State& state) {
                Picture420 src(size.width, size.height), dst(size.width, size.height);
                for (auto _ : state) {
                    if (kernel(dst.data, dst.lineSize, src.data, src.lineSize, AV_PIX_FMT_YUV420P,
                               size.width, size.height) != 0) {
                        state.SkipWithError("refused");
                        break;
                    }
                    benchmark::ClobberMemory();
                }
                state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.Total()));
            });
    }
}

void AddMemcpy() {
    for (const Size& size : SIZES) {
        benchmark::RegisterBenchmark(
            (std::string("memcpy/") + size.name).c_str(), [size](benchmark::State& state) {
                Picture420 src(size.width, size.height), dst(size.width, size.height);
                for (auto _ : state) {
                    for (int p = 0; p < 3; ++p) {
                        std::memcpy(dst.data[p], src.data[p], src.bytes[p]);
                    }
                    benchmark::ClobberMemory();
                }
                state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.Total()));
            });
    }
}

// Every repetition's time per iteration, by benchmark name.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintRatios(const std::map<std::string, std::vector<double>>& times) {
    struct Ratio {
        std::string slower, faster, what, goal;
    };
    std::vector<Ratio> ratios;
    for (const Size& size : SIZES) {
        const std::string at = std::string("/") + size.name;
        const bool goal = std::string(size.name) == "1080p";
        ratios.push_back({"DeinterlacePicture_CPP" + at, "DeinterlacePicture" + at,
                          "speed-up over the portable form", goal ? ">= 1.5" : ""});
        ratios.push_back({"DeinterlacePicture_CPP" + at, "DeinterlacePicture_SSE2" + at,
                          "SSE2 speed-up over the portable form", ""});
        ratios.push_back({"DeinterlacePicture" + at, "memcpy" + at,
                          "time over memcpy of the same bytes", goal ? "near 1" : ""});
    }
    std::printf("\n%-30s %-38s %8s %8s  %s\n", "kernel", "ratio", "min", "median", "goal");
    for (const Ratio& r : ratios) {
        const auto slower = times.find(r.slower), faster = times.find(r.faster);
        if (slower == times.end() || faster == times.end()) {
            continue;
        }
        const double best = *std::min_element(slower->second.begin(), slower->second.end()) /
                            *std::min_element(faster->second.begin(), faster->second.end());
        const double mid = Median(slower->second) / Median(faster->second);
        const bool timeOver = r.what.rfind("time over", 0) == 0;
        std::printf("%-30s %-38s %8.2f %8.2f  %s\n", (timeOver ? r.slower : r.faster).c_str(),
                    r.what.c_str(), best, mid, r.goal.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    AddKernel("DeinterlacePicture", DeinterlacePicture);
    AddKernel("DeinterlacePicture_SSE2", DeinterlacePicture_SSE2);
    if (__builtin_cpu_supports("avx2")) {
        AddKernel("DeinterlacePicture_AVX2", DeinterlacePicture_AVX2);
    }
    AddKernel("DeinterlacePicture_CPP", DeinterlacePicture_CPP);
    AddMemcpy();

    // Interleaved repetitions unless the caller says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=9",
                interleave = "--benchmark_enable_random_interleaving=true";
    auto given = [&](const char* flag) {
        return std::any_of(args.begin() + 1, args.end(), [flag](char* a) {
            return std::strncmp(a, flag, std::strlen(flag)) == 0;
        });
    };
    if (!given("--benchmark_repetitions")) {
        args.push_back(reps.data());
    }
    if (!given("--benchmark_enable_random_interleaving")) {
        args.push_back(interleave.data());
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatios(reporter.times);
    return 0;
}
