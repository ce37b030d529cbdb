/*
 * Gathers the minimum and median time of each Google Benchmark run and prints ours over a baseline
 * as a table. InitializeInterleaved sets the library up first, InMsWithMin gives a benchmark the
 * "min" aggregate, and ReportRuns stores that and the median by name while the normal console
 * output continues. PrintRatio looks both names up, so it has numbers only after the runs.
 */
#include "BenchReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench {

void TimingReporter::ReportRuns(std::vector<Run> const& runs) {
    for (auto const& run : runs) {
        if (run.run_type != Run::RT_Aggregate || run.error_occurred || run.iterations == 0)
            continue;
        std::string name = run.run_name.function_name;
        // The adjusted time is per iteration in the run's own unit; dividing by the unit's
        // multiplier gives seconds, for example 2.5 ms / 1000 = 0.0025 s.
        double const seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (run.aggregate_name == "min")
            timings_[name].min = seconds;
        else if (run.aggregate_name == "median")
            timings_[name].median = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
}

Timing const* TimingReporter::Find(std::string const& name) const {
    auto it = timings_.find(name);
    // A minimum of 0 counts as not run, which also keeps PrintRatio from dividing by zero.
    return it == timings_.end() || it->second.min == 0 ? nullptr : &it->second;
}

benchmark::internal::Benchmark* InMsWithMin(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", [](std::vector<double> const& v) {
            return *std::min_element(v.begin(), v.end());
        });
}

bool InitializeInterleaved(int& argc, char**& argv, int repetitions) {
    // Static, because argv points into these strings after the return. The pointers are taken only
    // once all flags are added, since growing the vector may move the strings.
    static std::vector<std::string> storage;
    static std::vector<char*> args;
    storage.assign(argv, argv + argc);
    auto given = [&](char const* flag) {
        return std::any_of(storage.begin(), storage.end(),
                           [&](std::string const& a) { return a.rfind(flag, 0) == 0; });
    };
    if (!given("--benchmark_repetitions"))
        storage.push_back("--benchmark_repetitions=" + std::to_string(repetitions));
    if (!given("--benchmark_enable_random_interleaving"))
        storage.push_back("--benchmark_enable_random_interleaving=true");
    if (!given("--benchmark_display_aggregates_only"))
        storage.push_back("--benchmark_display_aggregates_only=true");
    args.clear();
    for (auto& s : storage)
        args.push_back(s.data());
    args.push_back(nullptr);
    argc = static_cast<int>(storage.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

void PrintRatioHeader(char const* what) {
    std::printf("\n%-28s %9s %9s %9s %9s  %-6s %s\n", what, "ours ms", "base ms", "min", "median",
                "goal", "met");
}

void PrintRatio(TimingReporter const& reporter, std::string const& label, std::string const& ours,
                std::string const& baseline, double goal) {
    Timing const* a = reporter.Find(ours);
    Timing const* b = reporter.Find(baseline);
    if (!a || !b) {
        std::printf("%-28s (not run)\n", label.c_str());
        return;
    }
    // The goal is judged by the median alone: 4.1 ms against 4.0 ms is 1.025 and meets 1.05.
    double const min = a->min / b->min, median = a->median / b->median;
    // Four significant digits keep microsecond-scale times readable too.
    std::printf("%-28s %9.4g %9.4g %9.3f %9.3f  <=%-4.2f %s\n", label.c_str(), a->median * 1e3,
                b->median * 1e3, min, median, goal, median <= goal ? "yes" : "no");
}

}  // namespace bench
