#pragma once
// Ours against a baseline, pair by pair: an untimed warm-up of each side,
// then repetitions in which both sides run back to back (taking turns in
// slices of a millisecond, which goes first alternating), each timed over the
// same number of calls. Every pair gives
// one ratio, so a moment of noise on the machine spoils one pair instead of
// one side's minimum; the summary is the min and median of those ratios.
// Every benchmark program under bench/ is a Google Benchmark program built on
// this header: each row is one benchmark run once, whose body runs the pairs
// and reports them as counters; the console shows them as one table.
//
//   bench::Options options;             // defaults for this program
//   if (!bench::Start(argc, argv, options, "what is compared"))
//       return 2;
//   bench::Register({size, "ours", "base", true, 1.05, ""},
//                   [] { return bench::Sides{OursBody(), BaseBody()}; });
//   return bench::RunRegistered();
//
// Bodies are set up before they are timed (a context, an effect that has
// seen its first frame), so a call is what a host pays per frame or buffer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex.h>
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
// --seconds=S (per side and repetition), --filter=REGEX (rows whose
// "size subject baseline" matches, POSIX extended). --benchmark_repetitions
// and --benchmark_filter are the same, since Google Benchmark's own would
// repeat a row's set-up or match its decorated name; every other
// --benchmark_* flag (--benchmark_format=json, --benchmark_out=FILE,
// --benchmark_list_tests...) goes to Google Benchmark. Each program sets its
// own defaults before parsing.
struct Options {
    int repetitions = 9;
    double seconds = 0.05;
    std::string filter;
    std::vector<std::string> benchmarkFlags;  // for Google Benchmark
    bool console = true;                      // the table, not JSON or CSV

    // False (after saying why) on an unknown option or a bad filter.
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
            else if (value("--benchmark_")) {
                if ((v = value("--benchmark_format=")))
                    console = std::strcmp(v, "console") == 0;
                benchmarkFlags.push_back(a);
            } else {
                std::fprintf(stderr,
                             "unknown option %s (--repetitions=N --seconds=S --filter=RE, "
                             "--benchmark_*)\n",
                             a);
                return false;
            }
        }
        if (filter.empty() || filter == "." || filter == "all")
            return true;
        std::unique_ptr<regex_t> re(new regex_t);
        if (regcomp(re.get(), filter.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
            std::fprintf(stderr, "bad filter %s (an extended regular expression)\n",
                         filter.c_str());
            return false;
        }
        compiled_.reset(re.release(), [](regex_t* r) {
            regfree(r);
            delete r;
        });
        return true;
    }
    // Whether the filter picks a row, given as "size subject baseline".
    bool Wants(std::string const& row) const {
        return !compiled_ || regexec(compiled_.get(), row.c_str(), 0, nullptr, 0) == 0;
    }

private:
    std::shared_ptr<regex_t> compiled_;
};

// Microseconds with four significant digits and no exponent.
inline std::string Micros(double seconds) {
    double const us = seconds * 1e6;
    int const decimals = us >= 1000 ? 0 : us >= 100 ? 1 : us >= 10 ? 2 : 3;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, us);
    return text;
}

// The table: ours and the baseline (medians, microseconds), the paired
// ratio's min and median, the goal and whether the median meets it.
// `ratio` is a speed (base / ours, goal a lower bound) unless `timeRatio`
// (ours / base, goal an upper bound).
inline std::string HeaderLine() {
    char line[256];
    std::snprintf(line, sizeof line, "%-7s %-30s %-36s %10s %10s %7s %7s %7s %-7s  note", "size",
                  "ours", "baseline", "ours us", "base us", "min", "median", "goal", "met");
    return line;
}

struct Summary {
    double min, median;
    bool met;  // false without a goal
};

inline Summary Summarize(Pairs const& p, bool timeRatio, double goal) {
    std::vector<double> const r = timeRatio ? p.TimeRatio() : p.Speed();
    double const med = MedianOf(r);
    return {r.empty() ? 0 : *std::min_element(r.begin(), r.end()), med,
            goal > 0 && (timeRatio ? med <= goal : med >= goal)};
}

// "<=1.05" (an upper bound on a time ratio), ">=2" (a lower one on a speed),
// or empty without a goal.
inline std::string GoalText(bool timeRatio, double goal) {
    char text[16] = "";
    if (goal > 0)
        std::snprintf(text, sizeof text, "%s%.3g", timeRatio ? "<=" : ">=", goal);
    return text;
}

inline std::string RowLine(std::string const& size, std::string const& ours,
                           std::string const& base, Pairs const& p, bool timeRatio, double goal,
                           std::string const& note) {
    Summary const s = Summarize(p, timeRatio, goal);
    char const* met = goal > 0 ? s.met ? "met" : "not met" : "";
    char line[512];
    std::snprintf(line, sizeof line, "%-7s %-30s %-36s %10s %10s %7.3f %7.3f %7s %-7s  %s",
                  size.c_str(), ours.c_str(), base.c_str(), Micros(MedianOf(p.ours)).c_str(),
                  Micros(MedianOf(p.base)).c_str(), s.min, s.median,
                  GoalText(timeRatio, goal).c_str(), met, note.c_str());
    std::string text = line;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// What a program shares between Start, its rows and the table.
struct Program {
    Options options;
    std::string preface;  // printed above the table
    struct Line {
        std::string size, text;
    };
    std::vector<Line> pending;  // the rows of the benchmark just run
};
inline Program& Current() {
    static Program run;
    return run;
}

// Where prose beside the table goes: stdout under the table, stderr when
// stdout carries JSON or CSV.
inline FILE* Out() {
    return Current().options.console ? stdout : stderr;
}

// Parses the options (passing Google Benchmark its own), pins the process to
// one core unless `pin` is false, and notes what is compared, where, under
// which load and how: above the table, and in the JSON's context.
inline bool Start(int argc, char** argv, Options& options, char const* what, bool pin = true) {
    if (!options.Parse(argc, argv))
        return false;
    std::vector<char*> args{argv[0]};
    for (std::string& flag : options.benchmarkFlags)
        args.push_back(&flag[0]);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return false;
    std::string where;
    if (pin) {
        where = "core " + std::to_string(PinToOneCore());
    } else {
        std::vector<int> const cores = AllowedCores();
        where = std::to_string(cores.size()) + " cores";
    }
    std::string const load = LoadAverages();
    char text[1024];
    std::snprintf(
        text, sizeof text,
        "%s, on %s, load %s. %d pairs per row, each side about %.0f ms per repetition after an "
        "untimed warm-up; ratios are per pair, goals judged on the median.\n",
        what, where.c_str(), load.c_str(), options.repetitions, options.seconds * 1e3);
    Program& run = Current();
    run.options = options;
    run.preface = text;
    benchmark::AddCustomContext("compared", what);
    benchmark::AddCustomContext("where", where);
    benchmark::AddCustomContext("load", load);
    benchmark::AddCustomContext("pairs", std::to_string(options.repetitions));
    benchmark::AddCustomContext("seconds", std::to_string(options.seconds));
    return true;
}

// A paragraph printed between the line Start wrote and the table.
inline void Preface(std::string const& text) {
    Current().preface += text + "\n";
}

// Both sides of a row, set up when the row runs.
struct Sides {
    Body ours, base;
};

// One row of the table. With `again`, a median that misses the goal is
// shown, then measured again with twice the pairs before it is judged.
struct Row {
    std::string size, ours, base;
    bool timeRatio = true;
    double goal = 0;  // 0: none, shown for information
    std::string note;
    bool again = false;
};

// Registers `row` (unless the filter leaves it out) as a Google Benchmark
// run once: its body sets up both sides, runs the pairs and reports ours'
// median as the time and the rest as counters (us, medians per call; ratio
// min and median; goal, 0 for none; met, 0 or 1, only with a goal; pairs;
// measured_again, 0 or 1, only with `again`). The label gives the ratio's
// sense, the goal and the note.
inline void Register(Row const& row, std::function<Sides()> sides) {
    if (!Current().options.Wants(row.size + " " + row.ours + " " + row.base))
        return;
    auto body = [row, sides](benchmark::State& state) {
        Program& run = Current();
        Sides const s = sides();
        Pairs p;
        bool retried = false;
        run.pending.clear();
        for (auto _ : state) {
            p = RunPairs(s.ours, s.base, run.options.repetitions, run.options.seconds);
            if (row.again && row.goal > 0 && !Summarize(p, row.timeRatio, row.goal).met) {
                run.pending.push_back(
                    {row.size, RowLine(row.size, row.ours, row.base, p, row.timeRatio, 0,
                                       "above the goal: measured again")});
                p = RunPairs(s.ours, s.base, 2 * run.options.repetitions, run.options.seconds);
                retried = true;
            }
            state.SetIterationTime(MedianOf(p.ours));
        }
        std::string const note = retried ? "again, twice the pairs" : row.note;
        run.pending.push_back(
            {row.size, RowLine(row.size, row.ours, row.base, p, row.timeRatio, row.goal, note)});
        Summary const sum = Summarize(p, row.timeRatio, row.goal);
        state.counters["ours_us"] = MedianOf(p.ours) * 1e6;
        state.counters["base_us"] = MedianOf(p.base) * 1e6;
        state.counters["ratio_min"] = sum.min;
        state.counters["ratio_median"] = sum.median;
        state.counters["goal"] = row.goal;
        if (row.goal > 0)
            state.counters["met"] = sum.met ? 1 : 0;
        state.counters["pairs"] = double(p.ours.size());
        if (row.again)
            state.counters["measured_again"] = retried ? 1 : 0;
        std::string const goal = GoalText(row.timeRatio, row.goal);
        state.SetLabel(std::string(row.timeRatio ? "ours/base" : "base/ours") +
                       (goal.empty() ? "" : " " + goal) + (note.empty() ? "" : "; " + note));
    };
    benchmark::RegisterBenchmark((row.size + " " + row.ours + " " + row.base).c_str(), body)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}

// The console's table: the preface, the header, then each benchmark's rows
// as it finishes, a blank line between sizes.
class TableReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(Context const&) override {
        std::printf("%s\n%s\n", Current().preface.c_str(), HeaderLine().c_str());
        std::fflush(stdout);
        return true;
    }
    void ReportRuns(std::vector<benchmark::BenchmarkReporter::Run> const& runs) override {
        std::vector<Program::Line>& pending = Current().pending;
        for (auto const& r : runs)
            if (r.error_occurred)
                pending.push_back({lastSize_, r.benchmark_name() + ": " + r.error_message});
        for (auto const& line : pending) {
            if (!lastSize_.empty() && line.size != lastSize_)
                std::printf("\n");
            lastSize_ = line.size;
            std::printf("%s\n", line.text.c_str());
        }
        pending.clear();
        std::fflush(stdout);
    }

private:
    std::string lastSize_;
};

// Runs the registered rows: the table on the console, or Google Benchmark's
// JSON or CSV with --benchmark_format. Returns the exit status.
inline int RunRegistered() {
    Program& run = Current();
    if (run.options.console) {
        TableReporter table;
        benchmark::RunSpecifiedBenchmarks(&table);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    run.pending.clear();
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
