// The rotate kernel (one thread, all output rows of a 4:2:0 picture turned by
// 20 degrees, the filter's fixed point) beside memcpy of the same bytes
// (every source byte read and every destination byte written once: the
// bandwidth limit; the kernel reads four samples per pixel along a
// diagonal, so it cannot reach it), and beside its narrower and portable
// forms. FFmpeg's rotate filter, the peer, is in bench_effects (rotate
// against the bare graph). Rows are measured as pairs (Support/PairedRuns.h).
// Options: --repetitions=N, --seconds=S, --filter=REGEX; pinned to the last
// core this process may run on (run it under taskset -c N).
#include "Kernels/RotatePlane.h"
#include "Kernels/RotateRow.h"

#include "Support/PairedRuns.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace EffectsFFKernels;

struct Size {
    const char* name;
    int width, height;
};
// Inside the last-level cache, beyond it.
constexpr Size SIZES[] = {{"1080p", 1920, 1080}, {"2160p", 3840, 2160}, {"8K", 7680, 4320}};

struct Planes {
    Planes(int width, int height) {
        std::mt19937 rng{uint32_t(width)};
        for (int p = 0; p < 3; ++p) {
            w[p] = p == 0 ? width : width / 2;
            h[p] = p == 0 ? height : height / 2;
            src[p].resize(size_t(w[p]) * h[p]);
            dst[p].resize(src[p].size());
            for (uint8_t& b : src[p])
                b = uint8_t(rng());
        }
    }
    int w[3], h[3];
    std::vector<uint8_t> src[3], dst[3];
};

Planes& PlanesOf(const Size& size) {
    static std::map<std::string, std::unique_ptr<Planes>> pool;
    auto& p = pool[size.name];
    if (!p)
        p = std::make_unique<Planes>(size.width, size.height);
    return *p;
}

bench::Body Rotation(RotateInteriorRow row, const Size& size) {
    Planes& p = PlanesOf(size);
    static const uint8_t fill[3] = {16, 128, 128};
    RotationSteps const steps = RotationStepsFor(0.349);
    return [row, steps, &p] {
        for (int i = 0; i < 3; ++i) {
            RotatePlane plane;
            plane.src = p.src[i].data();
            plane.srcLineSize = p.w[i];
            plane.inWidth = plane.outWidth = p.w[i];
            plane.inHeight = plane.outHeight = p.h[i];
            plane.dst = p.dst[i].data();
            plane.dstLineSize = p.w[i];
            plane.fill = &fill[i];
            RotateRows(plane, steps, 0, p.h[i], row);
        }
    };
}

bench::Body Memcpy(const Size& size) {
    Planes& p = PlanesOf(size);
    return [&p] {
        for (int i = 0; i < 3; ++i)
            std::memcpy(p.dst[i].data(), p.src[i].data(), p.src[i].size());
    };
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options;
    if (!bench::Start(argc, argv, options, "Rotate kernel")) {
        return 2;
    }
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    bench::Preface("Speed = time(baseline) / time(ours); 'time' rows ours / baseline.");
    struct Side {
        const char* name;
        RotateInteriorRow row;  // null and not plain: memcpy
        bool plain;
    };
    const Side plain{"RotateRows", nullptr, true},
        wide2{"RotateRows (AVX2 rows)", RotateInterior_AVX2, false},
        wide512{"RotateRows (AVX-512 rows)", RotateInterior_AVX512, false},
        portable{"RotateRows (portable rows)", RotateInterior_CPP, false},
        copy{"memcpy", nullptr, false};
    struct Row {
        Side ours, base;
        bool timeRatio, needs;
        const char* note;
    };
    const Row rows[] = {
        {plain, copy, true, true, "time over memcpy of the same bytes"},
        {wide512, wide2, false, avx512, "AVX-512 over AVX2"},
        {wide2, portable, false, avx2, "speed-up over the portable rows"},
        {plain, portable, false, true, "speed-up over the portable rows"},
    };
    for (const Size& size : SIZES) {
        for (const Row& r : rows) {
            if (!r.needs)
                continue;
            bench::Register(
                {size.name, r.ours.name, r.base.name, r.timeRatio, 0, r.note}, [&size, r] {
                    auto body = [&size](const Side& side) {
                        return side.row || side.plain ? Rotation(side.row, size) : Memcpy(size);
                    };
                    return bench::Sides{body(r.ours), body(r.base)};
                });
        }
    }
    return bench::RunRegistered();
}
