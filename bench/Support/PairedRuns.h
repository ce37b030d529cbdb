#pragma once
// Ours against a baseline, pair by pair: one untimed warm-up of each side,
// then repetitions in which both sides run back to back (which goes first
// alternates), each timed over the same number of calls. Every pair gives
// one ratio, so a moment of noise on the machine spoils one pair instead of
// one side's minimum; the summary is the min and median of those ratios.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <sched.h>
#include <string>
#include <vector>

namespace bench {

using Body = std::function<void()>;

inline double SecondsPerCall(const Body& body, size_t calls) {
    auto const start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < calls; ++i)
        body();
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    return took.count() / double(calls);
}

inline double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t const m = v.size() / 2;
    return v.empty() ? 0 : v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Pairs {
    std::vector<double> ours, base;  // seconds per call, one per repetition
    // base / ours per pair: > 1 means ours is faster.
    std::vector<double> Speed() const {
        std::vector<double> r;
        for (size_t i = 0; i < ours.size(); ++i)
            r.push_back(base[i] / ours[i]);
        return r;
    }
    // ours / base per pair: < 1 means ours is faster.
    std::vector<double> TimeRatio() const {
        std::vector<double> r;
        for (size_t i = 0; i < ours.size(); ++i)
            r.push_back(ours[i] / base[i]);
        return r;
    }
};

// Each side is timed over enough calls to take about `seconds` (measured on
// the warm-up call, the slower side deciding), both over the same count.
inline Pairs RunPairs(const Body& ours, const Body& base, int repetitions, double seconds) {
    auto const once = [](const Body& b) { return SecondsPerCall(b, 1); };
    double const slower = std::max(once(ours), once(base));  // the warm-up
    size_t const calls = std::max<size_t>(1, size_t(seconds / std::max(slower, 1e-9)));
    Pairs p;
    for (int r = 0; r < repetitions; ++r) {
        if (r % 2 == 0) {
            p.ours.push_back(SecondsPerCall(ours, calls));
            p.base.push_back(SecondsPerCall(base, calls));
        } else {
            p.base.push_back(SecondsPerCall(base, calls));
            p.ours.push_back(SecondsPerCall(ours, calls));
        }
    }
    return p;
}

// Pins the process to one core: EFFECTSFF_BENCH_CPU, or else the last one
// this process may run on (run it under taskset -c N to choose). Returns the
// core, or -1.
inline int PinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    int cpu = -1;
    if (char const* env = std::getenv("EFFECTSFF_BENCH_CPU")) {
        cpu = std::atoi(env);
    } else {
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &allowed))
                cpu = i;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

// The machine's load averages as "1.00 2.00 3.00" (empty if unknown).
inline std::string LoadAverages() {
    std::string text;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        double load[3];
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) == 3) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.2f %.2f %.2f", load[0], load[1], load[2]);
            text = buffer;
        }
        std::fclose(f);
    }
    return text;
}

// The options of a paired benchmark: --repetitions=N, --seconds=S (per side
// and repetition), --filter=REGEX (rows whose subject, baseline or size
// match). Google Benchmark's --benchmark_* flags (./run bench passes some)
// are accepted and ignored. Returns false on an unknown option.
struct Options {
    int repetitions = 9;
    double seconds = 0.05;
    std::string filter;

    bool Parse(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            char const* a = argv[i];
            auto value = [a](char const* flag) -> char const* {
                size_t const n = std::strlen(flag);
                return std::strncmp(a, flag, n) == 0 ? a + n : nullptr;
            };
            if (char const* v = value("--repetitions="))
                repetitions = std::max(1, std::atoi(v));
            else if (char const* v = value("--seconds="))
                seconds = std::atof(v);
            else if (char const* v = value("--filter="))
                filter = v;
            else if (!value("--benchmark_")) {
                std::fprintf(stderr,
                             "unknown option %s (--repetitions=N --seconds=S --filter=RE)\n", a);
                return false;
            }
        }
        return true;
    }
    bool Wants(std::string const& row) const {
        return filter.empty() || std::regex_search(row, std::regex(filter));
    }
};

// One printed row: ours and the baseline (medians, microseconds), the
// paired ratio's min and median, the goal and whether the median meets it.
// `ratio` is a speed (base / ours, goal a lower bound) unless `timeRatio`
// (ours / base, goal an upper bound).
inline void PrintHeader() {
    std::printf("%-7s %-30s %-36s %10s %10s %7s %7s %7s %4s  %s\n", "size", "ours", "baseline",
                "ours us", "base us", "min", "median", "goal", "met", "note");
}

inline void PrintRow(std::string const& size, std::string const& ours, std::string const& base,
                     Pairs const& p, bool timeRatio, double goal, std::string const& note) {
    std::vector<double> const r = timeRatio ? p.TimeRatio() : p.Speed();
    double const lo = *std::min_element(r.begin(), r.end());
    double const med = MedianOf(r);
    char goalText[16] = "";
    char const* met = "";
    if (goal > 0) {
        std::snprintf(goalText, sizeof goalText, "%s%.2f", timeRatio ? "<=" : ">=", goal);
        met = (timeRatio ? med <= goal : med >= goal) ? "yes" : "no";
    }
    std::printf("%-7s %-30s %-36s %10.1f %10.1f %7.3f %7.3f %7s %4s  %s\n", size.c_str(),
                ours.c_str(), base.c_str(), MedianOf(p.ours) * 1e6, MedianOf(p.base) * 1e6, lo, med,
                goalText, met, note.c_str());
    std::fflush(stdout);
}

}  // namespace bench
