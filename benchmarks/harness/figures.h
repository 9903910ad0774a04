#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace velmor::bench {

using Case = std::function<void(benchmark::State&)>;

/// Times the cases in interleaved repetitions, so that a busy moment hits them all alike, and
/// returns each one's median processor time for an iteration, in nanoseconds. Call it once.
std::map<std::string, double> medians(const std::map<std::string, Case>& cases);

/// Hand one figure, with its target, to ./bench.
void reportAtLeast(std::string_view name, double figure, double target);
void reportAtMost(std::string_view name, double figure, double target);

} // namespace velmor::bench
