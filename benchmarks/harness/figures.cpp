#include "harness/figures.h"

#include <array>
#include <iostream>
#include <stdexcept>

namespace velmor::bench {
namespace {

constexpr int repetitions = 15;
constexpr double secondsPerRepetition = 0.05;

class MedianCollector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                throw std::runtime_error(run.benchmark_name() + ": " + run.error_message);
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }

    std::map<std::string, double> medians;
};

} // namespace

std::map<std::string, double> medians(const std::map<std::string, Case>& cases) {
    std::string program = "bench";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::array arguments{program.data(), interleave.data()};
    int count = arguments.size();
    benchmark::Initialize(&count, arguments.data());

    for (const auto& [name, body] : cases) {
        benchmark::RegisterBenchmark(name.c_str(), body)
            ->Repetitions(repetitions)
            ->MinTime(secondsPerRepetition);
    }
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    for (const auto& [name, nanoseconds] : collector.medians)
        std::cerr << "  " << name << ": " << static_cast<long>(nanoseconds) << " ns\n";
    return collector.medians;
}

void reportAtLeast(std::string_view name, double figure, double target) {
    std::cout << name << ' ' << figure << " >= " << target << '\n';
}

void reportAtMost(std::string_view name, double figure, double target) {
    std::cout << name << ' ' << figure << " <= " << target << '\n';
}

} // namespace velmor::bench
