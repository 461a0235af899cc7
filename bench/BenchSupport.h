#pragma once
// What the benchmark programs share: a console reporter that keeps every run's figures so
// that, once all have run, each program can set its figures beside their floor. A program
// that counts heap allocations includes "Support/CountingNew.h" as well (in its one file).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ZelmarBench {

/// "BM_Name/128/3/iterations:300/manual_time" is the family "BM_Name" run with "128/3".
struct RunName {
    explicit RunName(const std::string& name) {
        const size_t slash = name.find('/');
        family = name.substr(0, slash);
        if (slash == std::string::npos) return;
        args = name.substr(slash + 1, name.find("/iterations") - slash - 1);
        const size_t manual = args.find("/manual_time");
        if (manual != std::string::npos) args.erase(manual);
    }
    std::string family;
    std::string args;
};

/// The usual console table, then PrintFloors() once every benchmark has run. Keeps each
/// successful run by its full name, in the order they ran.
class FloorReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            const std::string name = r.benchmark_name();
            if (!results.count(name)) names.push_back(name);
            results[name] = r;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        PrintFloors();
    }

protected:
    /// Prints the program's figures beside their floors.
    virtual void PrintFloors() = 0;

    /// The run of that full name, or null when it did not run or failed.
    const Run* Find(const std::string& name) const {
        const auto it = results.find(name);
        return it == results.end() ? nullptr : &it->second;
    }
    /// Full names of the kept runs, in the order they ran.
    const std::vector<std::string>& Names() const { return names; }

    /// One row per argument list both families ran with, in the order `ours` ran: the two
    /// times per iteration (in the runs' own unit) and ours as a multiple of the floor.
    void PrintRatios(const char* argsLabel, const char* oursLabel, const char* ours,
                     const char* floorLabel, const char* floor) const {
        std::map<std::string, double> floors;
        for (const std::string& name : names) {
            const RunName n(name);
            if (n.family == floor) floors[n.args] = results.at(name).GetAdjustedRealTime();
        }
        std::printf("\n%-12s %16s %16s %8s\n", argsLabel, oursLabel, floorLabel, "ratio");
        for (const std::string& name : names) {
            const RunName n(name);
            const auto f = floors.find(n.args);
            if (n.family != ours || f == floors.end()) continue;
            const double t = results.at(name).GetAdjustedRealTime();
            std::printf("%-12s %16.2f %16.2f %8.2f\n", n.args.c_str(), t, f->second,
                        t / f->second);
        }
    }

private:
    std::map<std::string, Run> results;
    std::vector<std::string> names;
};

/// Runs the benchmarks the command line selects, reporting through `reporter`.
inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace ZelmarBench
