#pragma once
// Every repetition's time per iteration, kept by benchmark name, and the
// min/median ratio of two of them: run pinned (taskset -c N) with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true so
// that both sides share the machine's moods.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        for (auto const& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.run_name.function_name + run.run_name.args].push_back(
                    run.real_accumulated_time / double(run.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> seconds;
};

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t const m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Prints "label: ours vs base, min ... median ..." (times in ms).
inline void PrintRatio(SummaryReporter const& r, char const* label, std::string const& ours,
                       std::string const& base) {
    auto a = r.seconds.find(ours), b = r.seconds.find(base);
    if (a == r.seconds.end() || b == r.seconds.end())
        return;
    double const aMin = *std::min_element(a->second.begin(), a->second.end());
    double const bMin = *std::min_element(b->second.begin(), b->second.end());
    std::printf("%s (%zu/%zu runs)\n  min:    %.3f ms vs %.3f ms, ratio %.3f\n", label,
                a->second.size(), b->second.size(), aMin * 1e3, bMin * 1e3, aMin / bMin);
    std::printf("  median: %.3f ms vs %.3f ms, ratio %.3f\n", Median(a->second) * 1e3,
                Median(b->second) * 1e3, Median(a->second) / Median(b->second));
}

}  // namespace bench
