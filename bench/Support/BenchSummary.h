#pragma once
// Paired benchmark runs: each round runs ours and its baseline back to back
// (which goes first alternates from round to round), each run after an
// untimed warm-up, and the ratios are taken pair by pair, so that both sides
// of a ratio share the machine's mood of that moment. Run pinned to the last
// allowed cores (taskset -c N); --benchmark_repetitions=N gives the rounds
// and --benchmark_filter picks the pairs either of whose names matches.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace bench {

// Seconds per iteration of every run, by benchmark name, in the order run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    bool ReportContext(Context const& context) override {
        // Once, not before every run.
        if (shown_)
            return true;
        shown_ = true;
        return ConsoleReporter::ReportContext(context);
    }
    void ReportRuns(std::vector<Run> const& runs) override {
        for (auto const& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                seconds[run.run_name.function_name + run.run_name.args].push_back(
                    run.real_accumulated_time / double(run.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> seconds;

private:
    bool shown_ = false;
};

// A row of a ratio table: ours over the baseline, met when the median of the
// pairs' ratios is at most `goal` (0: no goal).
struct Pair {
    std::string label, ours, base;
    double goal = 0;
};

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t const m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Initialises Google Benchmark for paired runs and returns the rounds:
// --benchmark_repetitions=N if given (taken off the command line; each run is
// a single repetition), else `rounds`. Each run warms up untimed first
// (--benchmark_min_warmup_time, default 0.05 s). 0 on unrecognised arguments.
inline int InitializePaired(int& argc, char**& argv, int rounds) {
    static std::vector<std::string> storage;
    static std::vector<char*> args;
    storage.clear();
    bool warmup = false;
    std::string const repetitions = "--benchmark_repetitions=";
    for (int i = 0; i < argc; ++i) {
        std::string const a = argv[i];
        if (a.rfind(repetitions, 0) == 0) {
            rounds = std::max(1, std::atoi(a.c_str() + repetitions.size()));
            continue;
        }
        warmup = warmup || a.rfind("--benchmark_min_warmup_time", 0) == 0;
        storage.push_back(a);
    }
    if (!warmup)
        storage.push_back("--benchmark_min_warmup_time=0.05");
    args.clear();
    for (auto& s : storage)
        args.push_back(s.data());
    args.push_back(nullptr);
    argc = static_cast<int>(storage.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    return benchmark::ReportUnrecognizedArguments(argc, argv) ? 0 : rounds;
}

inline std::string ExactName(std::string const& name) {
    static std::regex const special(R"([.^$|()\[\]{}*+?\\])");
    // Google Benchmark adds the run's settings to the name it matches.
    return "^" + std::regex_replace(name, special, R"(\$&)") +
           "(/(min_time|min_warmup_time|iterations|repeats|real_time|process_time|manual_time)"
           "[^/]*)*$";
}

// The pairs the command line's filter picks.
inline std::vector<Pair> Chosen(std::vector<Pair> const& pairs) {
    std::string const filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "." || filter == "all")
        return pairs;
    std::regex const re(filter);
    std::vector<Pair> chosen;
    for (auto const& p : pairs)
        if (std::regex_search(p.ours, re) || std::regex_search(p.base, re))
            chosen.push_back(p);
    return chosen;
}

// `rounds` rounds of every chosen pair, ours and the baseline back to back.
inline void RunPaired(SummaryReporter& reporter, std::vector<Pair> const& pairs, int rounds) {
    std::vector<Pair> const chosen = Chosen(pairs);
    for (int r = 0; r < rounds; ++r)
        for (auto const& p : chosen) {
            bool const oursFirst = r % 2 == 0;
            benchmark::RunSpecifiedBenchmarks(&reporter, ExactName(oursFirst ? p.ours : p.base));
            benchmark::RunSpecifiedBenchmarks(&reporter, ExactName(oursFirst ? p.base : p.ours));
        }
}

// The table: median times of both sides (ms, four significant digits), the
// pairs' ratios (min and median) and whether the goal is met.
inline void PrintPaired(SummaryReporter const& reporter, char const* title,
                        std::vector<Pair> const& pairs) {
    std::printf("\n%-34s %9s %9s %7s %7s %7s  %s\n", title, "ours ms", "base ms", "min", "median",
                "goal", "met");
    for (auto const& p : pairs) {
        auto a = reporter.seconds.find(p.ours), b = reporter.seconds.find(p.base);
        if (a == reporter.seconds.end() || b == reporter.seconds.end()) {
            if (!Chosen({p}).empty())
                std::printf("%-34s (not run)\n", p.label.c_str());
            continue;
        }
        size_t const n = std::min(a->second.size(), b->second.size());
        std::vector<double> ratios;
        for (size_t i = 0; i < n; ++i)
            ratios.push_back(a->second[i] / b->second[i]);
        double const min = *std::min_element(ratios.begin(), ratios.end());
        double const median = Median(ratios);
        char goal[16] = "-";
        if (p.goal > 0)
            std::snprintf(goal, sizeof goal, "<=%.3g", p.goal);
        std::printf("%-34s %9.4g %9.4g %7.3f %7.3f %7s  %s\n", p.label.c_str(),
                    Median(a->second) * 1e3, Median(b->second) * 1e3, min, median, goal,
                    p.goal <= 0        ? ""
                    : median <= p.goal ? "met"
                                       : "not met");
    }
}

}  // namespace bench
