#pragma once
// Benchmarks run as interleaved repetitions (ours and the baseline in
// turn); this keeps each one's minimum and median for the ratio tables.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

struct Timing {
    double min = 0, median = 0;  // seconds per iteration
};

class TimingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override;
    // Timing of a benchmark by name; null if it did not run.
    Timing const* Find(std::string const& name) const;

private:
    std::map<std::string, Timing> timings_;
};

// Times in milliseconds, with the minimum beside the default statistics
// (the ratio tables read it). Returns `b`.
benchmark::internal::Benchmark* InMsWithMin(benchmark::internal::Benchmark* b);

// Unless the command line says otherwise, `repetitions` interleaved
// repetitions showing only the aggregates. Returns false on unrecognised
// arguments.
bool InitializeInterleaved(int& argc, char**& argv, int repetitions);

// One row of a ratio table: ours over the baseline, min and median.
void PrintRatioHeader(char const* what);
void PrintRatio(TimingReporter const& reporter, std::string const& label, std::string const& ours,
                std::string const& baseline, double goal);

}  // namespace bench
