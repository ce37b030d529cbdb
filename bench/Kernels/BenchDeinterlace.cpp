// The picture deinterlacer on planar 4:2:0 beside memcpy of the same bytes
// (every source byte read and every destination byte written once: the
// bandwidth limit), beside its narrower forms and its portable form as the
// library builds it (plain -O3, no target flags). Every row is measured as
// pairs (bench/Support/PairedRuns.h): one untimed warm-up of each side, then
// repetitions with both sides back to back; the table gives the min and
// median of the per-pair ratios and judges goals on the median.
// Options: --repetitions=N, --seconds=S, --filter=REGEX; pinned to the last
// core this process may run on (run it under taskset -c N).
#include "Kernels/EffectsFFKernels.h"

#include "Support/PairedRuns.h"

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

struct Pictures {
    Picture420 src, dst;
};

// Per size: the pictures, kept for the whole run.
Pictures& PicturesOf(const Size& size) {
    static std::map<std::string, std::unique_ptr<Pictures>> pool;
    auto& p = pool[size.name];
    if (!p) {
        p = std::make_unique<Pictures>(
            Pictures{{size.width, size.height}, {size.width, size.height}});
    }
    return *p;
}

bench::Body KernelBody(Kernel kernel, const Size& size) {
    Pictures& p = PicturesOf(size);
    return [kernel, size, &p] {
        if (kernel(p.dst.data, p.dst.lineSize, p.src.data, p.src.lineSize, AV_PIX_FMT_YUV420P,
                   size.width, size.height) != 0) {
            std::fprintf(stderr, "the deinterlacer refused the picture\n");
            std::exit(1);
        }
    };
}

bench::Body MemcpyBody(const Size& size) {
    Pictures& p = PicturesOf(size);
    return [&p] {
        for (int i = 0; i < 3; ++i) {
            std::memcpy(p.dst.data[i], p.src.data[i], p.src.bytes[i]);
        }
    };
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options;
    if (!bench::Start(argc, argv, options, "Deinterlacer")) {
        return 2;
    }
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    bench::Preface("Speed = time(baseline) / time(ours); 'time' rows ours / baseline.");
    struct Side {
        const char* name;
        Kernel kernel;  // null: memcpy
    };
    const Side plain{"DeinterlacePicture", DeinterlacePicture},
        sse2{"DeinterlacePicture_SSE2", DeinterlacePicture_SSE2},
        wide2{"DeinterlacePicture_AVX2", DeinterlacePicture_AVX2},
        wide512{"DeinterlacePicture_AVX512", DeinterlacePicture_AVX512},
        portable{"DeinterlacePicture_CPP", DeinterlacePicture_CPP}, copy{"memcpy", nullptr};
    struct Row {
        Side ours, base;
        bool timeRatio;
        double goal;
        const char* goalSize;  // null: every size
        bool needs;
        const char* note;
    };
    const Row rows[] = {
        {plain, copy, true, 0, nullptr, true, "time over memcpy of the same bytes"},
        {wide512, copy, true, 1.3, "1080p", avx512, "time over memcpy of the same bytes"},
        {wide2, copy, true, 0, nullptr, avx2, "time over memcpy of the same bytes"},
        {wide512, wide2, false, 1.0, nullptr, avx512, "never slower than AVX2"},
        {wide2, sse2, false, 0, nullptr, avx2, ""},
        {plain, portable, false, 1.5, "1080p", true, "speed-up over the portable form"},
        {sse2, portable, false, 0, nullptr, true, ""},
    };
    for (const Size& size : SIZES) {
        for (const Row& r : rows) {
            if (!r.needs) {
                continue;
            }
            const bool goalHere = !r.goalSize || std::string(r.goalSize) == size.name;
            bench::Register(
                {size.name, r.ours.name, r.base.name, r.timeRatio, goalHere ? r.goal : 0, r.note},
                [&size, r] {
                    auto body = [&size](const Side& side) {
                        return side.kernel ? KernelBody(side.kernel, size) : MemcpyBody(size);
                    };
                    return bench::Sides{body(r.ours), body(r.base)};
                });
        }
    }
    return bench::RunRegistered();
}
