// Benchmarks that compare our code with a reference library doing the same
// work in the same run: after the runs, the ratio (reference time / our
// time) of each pair is printed, above 1 meaning ours is faster.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orv::bench {

// Console output as usual, plus the best CPU time per iteration of every
// benchmark over its repetitions (CPU time and the best run, because the
// machine may be shared and anything else measures the neighbours too).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                keepBest(times, r.run_name.function_name, r.cpu_accumulated_time / r.iterations);
                keepBest(realTimes, r.run_name.function_name,
                         r.real_accumulated_time / r.iterations);
            }
        }
    }
    std::map<std::string, double> times;
    // The same in wall-clock time, for work done on other threads and in
    // other processes.
    std::map<std::string, double> realTimes;

private:
    static void keepBest(std::map<std::string, double>& best, const std::string& name, double t) {
        const auto it = best.find(name);
        if (it == best.end() || t < it->second) {
            best[name] = t;
        }
    }
};

// One compared pair: the label printed, our benchmark's name, the reference's.
struct RatioPair {
    std::string label;
    std::string ours;
    std::string reference;
    std::string referenceName; // "Little CMS", "libtiff", ...
    // Compare wall-clock times (the work runs on threads the benchmark does
    // not measure the CPU time of).
    bool realTime = false;
};

// Runs the registered benchmarks and prints the ratio of every pair that ran.
inline int runWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const RatioPair& p : pairs) {
        const auto& times = p.realTime ? reporter.realTimes : reporter.times;
        const auto ours = times.find(p.ours);
        const auto ref = times.find(p.reference);
        if (ours != times.end() && ref != times.end() && ours->second > 0) {
            std::printf("%s: %s / ours = %.2f\n", p.label.c_str(), p.referenceName.c_str(),
                        ref->second / ours->second);
        }
    }
    return 0;
}

} // namespace orv::bench
