#include "Kernels/Cpu.h"

#include <cstdio>

namespace EffectsFFKernels {

namespace {

struct Features {
    bool avx2, avx512;
};

Features Ask() {
    __builtin_cpu_init();
    // GCC's test also checks that the system saves the wider registers.
    return {__builtin_cpu_supports("avx2") != 0,
            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")};
}

// The size of the cache level the system lists last for the first core (the
// shared last level), 32 MiB where it lists none.
size_t CacheBytes() {
    size_t bytes = 0;
    for (int index = 0; index < 8; ++index) {
        char path[64];
        std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu0/cache/index%d/size", index);
        FILE* f = std::fopen(path, "r");
        if (!f) {
            break;
        }
        unsigned long size = 0;
        char unit = 0;
        if (std::fscanf(f, "%lu%c", &size, &unit) >= 1) {
            bytes = size * (unit == 'K' ? 1024 : unit == 'M' ? 1024 * 1024 : 1);
        }
        std::fclose(f);
    }
    return bytes ? bytes : size_t(32) << 20;
}

}  // namespace

// Three quarters of it: the rest holds everything else the program (and any
// other core sharing the cache) touches meanwhile.
bool FitsInCache(size_t bytes) {
    static const size_t cache = CacheBytes() / 4 * 3;
    return bytes <= cache;
}

bool Has(Isa isa) {
    static const Features features = Ask();
    switch (isa) {
        case Isa::AVX512:
            return features.avx512;
        case Isa::AVX2:
            return features.avx2;
        case Isa::SSE2:
            break;
    }
    return true;
}

}  // namespace EffectsFFKernels
