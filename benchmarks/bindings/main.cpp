// What the interface adds to a large frame: bounds, conversion, and the trip through a call buffer.

#include "../wire/samples.h"
#include "VelmorCoreFFI/Functions.h"
#include "harness/figures.h"
#include "wire/codec.h"

using namespace velmor;

int main() {
    const Bytes catalog = core::wire::encode_message(bench::catalog_frame());
    const auto wire = [&](benchmark::State& state) {
        for (auto _ : state) {
            auto frame = core::wire::decode_message<core::wire::Frame>(catalog);
            benchmark::DoNotOptimize(&frame);
        }
    };
    const auto bindings = [&](benchmark::State& state) {
        for (auto _ : state) {
            auto frame = decodeFrame(catalog);
            benchmark::DoNotOptimize(&frame);
        }
    };
    const auto times = bench::medians({{"decode/wire", wire}, {"decode/bindings", bindings}});
    bench::reportAtMost("binding_decode_cost",
                        times.at("decode/bindings") / times.at("decode/wire"), 4);
}
