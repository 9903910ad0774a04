// Our codec against libprotobuf, with a fresh message and a fresh buffer each time and no arena.
// Each figure is that of the sample on which we do worst.

#include "harness/figures.h"
#include "samples.h"
#include "wire/codec.h"

#include <frame.pb.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace velmor::bench {
namespace {

namespace wire = core::wire;

Case repeated(auto step) {
    return [step](benchmark::State& state) {
        for (auto _ : state)
            step();
    };
}

void add_cases(std::map<std::string, Case>& cases, const std::string& name,
               const wire::Frame& ours) {
    const core::Bytes bytes = wire::encode_message(ours);
    v10::Frame theirs;
    if (!theirs.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) ||
        theirs.SerializeAsString() != core::text_of(bytes) ||
        wire::decode_message<wire::Frame>(bytes) != ours)
        throw std::runtime_error("the two codecs disagree on " + name);

    cases["decode/ours/" + name] = repeated([bytes] {
        auto frame = wire::decode_message<wire::Frame>(bytes);
        benchmark::DoNotOptimize(&frame);
    });
    cases["decode/libprotobuf/" + name] = repeated([bytes] {
        v10::Frame frame;
        benchmark::DoNotOptimize(
            frame.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    });
    cases["encode/ours/" + name] =
        repeated([ours] { benchmark::DoNotOptimize(wire::encode_message(ours).data()); });
    cases["encode/libprotobuf/" + name] =
        repeated([theirs] { benchmark::DoNotOptimize(theirs.SerializeAsString().data()); });
}

void run() {
    const std::map<std::string, wire::Frame> samples{{"catalog", catalog_frame()},
                                                     {"chat_page", chat_page_frame()},
                                                     {"terminal_output", terminal_output_frame()}};
    std::map<std::string, Case> cases;
    for (const auto& [name, frame] : samples)
        add_cases(cases, name, frame);
    const auto times = medians(cases);

    const auto worst_speedup = [&](const std::string& operation) {
        double worst = std::numeric_limits<double>::infinity();
        for (const auto& [name, frame] : samples) {
            worst = std::min(worst, times.at(operation + "/libprotobuf/" + name) /
                                        times.at(operation + "/ours/" + name));
        }
        return worst;
    };
    reportAtLeast("wire_decode_speedup", worst_speedup("decode"), 1.3);
    reportAtLeast("wire_encode_speedup", worst_speedup("encode"), 1.0);
}

} // namespace
} // namespace velmor::bench

int main() {
    velmor::bench::run();
}
