#pragma once
// Ours against a baseline, pair by pair: an untimed warm-up of each side,
// then repetitions in which both sides run back to back (taking turns in
// slices of a millisecond, which goes first alternating), each timed over the
// same number of calls. Every pair gives
// one ratio, so a moment of noise on the machine spoils one pair instead of
// one side's minimum; the summary is the min and median of those ratios.
// Every benchmark program under bench/ is built on this header:
//
//   bench::Options options;             // defaults for this program
//   if (!bench::Start(argc, argv, options, "what is compared"))
//       return 2;
//   bench::PrintHeader();
//   if (options.Wants(row))
//       bench::PrintRow(size, "ours", "base",
//                       bench::RunPairs(oursBody, baseBody, options), true, 1.05, "");
//
// Bodies are set up before they are timed (a context, an effect that has
// seen its first frame), so a call is what a host pays per frame or buffer.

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

// Keeps the compiler from dropping a result nobody reads.
template <class T>
inline void DoNotOptimize(T const& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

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

// Calls `body` untimed for at least `seconds` (and once at least); returns
// the seconds per call it took.
inline double WarmUp(const Body& body, double seconds) {
    auto const start = std::chrono::steady_clock::now();
    size_t calls = 0;
    std::chrono::duration<double> took{};
    do {
        body();
        ++calls;
        took = std::chrono::steady_clock::now() - start;
    } while (took.count() < seconds);
    return took.count() / double(calls);
}

// Within a pair the sides take turns in slices of about this long (which
// goes first alternating), so that a neighbour's burst on a shared machine
// slows both sides of the pair alike instead of one.
constexpr double SLICE_SECONDS = 0.001;

// `repetitions` pairs, each side timed over enough calls to take about
// `seconds` (as measured in the warm-up, a fifth as long, the slower side
// deciding), both over the same count, taken in turns.
inline Pairs RunPairs(const Body& ours, const Body& base, int repetitions, double seconds) {
    double const slower = std::max(WarmUp(ours, seconds / 5), WarmUp(base, seconds / 5));
    size_t const calls = std::max<size_t>(1, size_t(seconds / std::max(slower, 1e-9)));
    size_t const slices =
        std::min(calls, std::max<size_t>(1, size_t(double(calls) * slower / SLICE_SECONDS)));
    Pairs p;
    for (int r = 0; r < repetitions; ++r) {
        double a = 0, b = 0;
        for (size_t s = 0; s < slices; ++s) {
            size_t const n = calls / slices + (s < calls % slices ? 1 : 0);
            if ((r + s) % 2 == 0) {
                a += SecondsPerCall(ours, n) * double(n);
                b += SecondsPerCall(base, n) * double(n);
            } else {
                b += SecondsPerCall(base, n) * double(n);
                a += SecondsPerCall(ours, n) * double(n);
            }
        }
        p.ours.push_back(a / double(calls));
        p.base.push_back(b / double(calls));
    }
    return p;
}

// The cores this process may run on.
inline std::vector<int> AllowedCores() {
    std::vector<int> cores;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &allowed))
                cores.push_back(i);
    return cores;
}

// Pins the process to one core: EFFECTSFF_BENCH_CPU, or else the last one
// this process may run on (run it under taskset -c N to choose). Returns the
// core, or -1.
inline int PinToOneCore() {
    std::vector<int> const allowed = AllowedCores();
    int cpu = allowed.empty() ? -1 : allowed.back();
    if (char const* env = std::getenv("EFFECTSFF_BENCH_CPU"))
        cpu = std::atoi(env);
    if (cpu < 0)
        return -1;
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

// The options of a paired benchmark: --repetitions=N (pairs per row),
// --seconds=S (per side and repetition), --filter=REGEX (rows whose size,
// subject or baseline match). --benchmark_repetitions and --benchmark_filter
// are the same; other --benchmark_* flags are accepted and ignored. Each
// program sets its own defaults before parsing.
struct Options {
    int repetitions = 9;
    double seconds = 0.05;
    std::string filter;

    // False (after saying why) on an unknown option.
    bool Parse(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            char const* a = argv[i];
            auto value = [a](char const* flag) -> char const* {
                size_t const n = std::strlen(flag);
                return std::strncmp(a, flag, n) == 0 ? a + n : nullptr;
            };
            char const* v = nullptr;
            if ((v = value("--repetitions=")) || (v = value("--benchmark_repetitions=")))
                repetitions = std::max(1, std::atoi(v));
            else if ((v = value("--seconds=")))
                seconds = std::atof(v);
            else if ((v = value("--filter=")) || (v = value("--benchmark_filter=")))
                filter = v;
            else if (!value("--benchmark_")) {
                std::fprintf(stderr,
                             "unknown option %s (--repetitions=N --seconds=S --filter=RE)\n", a);
                return false;
            }
        }
        return true;
    }
    // Whether the filter picks a row, given as "size subject baseline".
    bool Wants(std::string const& row) const {
        return filter.empty() || filter == "." || filter == "all" ||
               std::regex_search(row, std::regex(filter));
    }
};

// Parses the options, pins the process to one core unless `pin` is false,
// and prints what is compared, where, under which load and how.
inline bool Start(int argc, char** argv, Options& options, char const* what, bool pin = true) {
    if (!options.Parse(argc, argv))
        return false;
    std::string where;
    if (pin) {
        where = "core " + std::to_string(PinToOneCore());
    } else {
        std::vector<int> const cores = AllowedCores();
        where = std::to_string(cores.size()) + " cores";
    }
    std::printf(
        "%s, on %s, load %s. %d pairs per row, each side about %.0f ms per repetition after an "
        "untimed warm-up; ratios are per pair, goals judged on the median.\n\n",
        what, where.c_str(), LoadAverages().c_str(), options.repetitions, options.seconds * 1e3);
    return true;
}

// Microseconds with four significant digits and no exponent.
inline std::string Micros(double seconds) {
    double const us = seconds * 1e6;
    int const decimals = us >= 1000 ? 0 : us >= 100 ? 1 : us >= 10 ? 2 : 3;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, us);
    return text;
}

// One printed row: ours and the baseline (medians, microseconds), the
// paired ratio's min and median, the goal and whether the median meets it.
// `ratio` is a speed (base / ours, goal a lower bound) unless `timeRatio`
// (ours / base, goal an upper bound).
inline void PrintHeader() {
    std::printf("%-7s %-30s %-36s %10s %10s %7s %7s %7s %-7s  note\n", "size", "ours", "baseline",
                "ours us", "base us", "min", "median", "goal", "met");
}

inline void PrintRow(std::string const& size, std::string const& ours, std::string const& base,
                     Pairs const& p, bool timeRatio, double goal, std::string const& note) {
    std::vector<double> const r = timeRatio ? p.TimeRatio() : p.Speed();
    double const lo = *std::min_element(r.begin(), r.end());
    double const med = MedianOf(r);
    char goalText[16] = "";
    char const* met = "";
    if (goal > 0) {
        std::snprintf(goalText, sizeof goalText, "%s%.3g", timeRatio ? "<=" : ">=", goal);
        met = (timeRatio ? med <= goal : med >= goal) ? "met" : "not met";
    }
    char line[512];
    std::snprintf(line, sizeof line, "%-7s %-30s %-36s %10s %10s %7.3f %7.3f %7s %-7s  %s",
                  size.c_str(), ours.c_str(), base.c_str(), Micros(MedianOf(p.ours)).c_str(),
                  Micros(MedianOf(p.base)).c_str(), lo, med, goalText, met, note.c_str());
    std::string text = line;
    text.erase(text.find_last_not_of(' ') + 1);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace bench
