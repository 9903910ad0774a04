#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstddef>
#include <string_view>

namespace velmor::testing {
// Registers a GObject type, so one source file of a test program at most includes this.
namespace {

/// A tracer of GStreamer's own, which hears of each element made and counts the webrtcbin
/// elements alive, and the ICE agents under them. Elements are made on the main thread, and
/// finalized on any.
struct BinCounter {
    GstTracer parent;
};
struct BinCounterClass {
    GstTracerClass parent;
};
std::atomic<std::size_t> liveWebRTCBins = 0;
std::atomic<std::size_t> liveICEAgents = 0;

G_DEFINE_TYPE(BinCounter, bin_counter, GST_TYPE_TRACER)

void bin_counter_class_init(BinCounterClass*) {}

void bin_counter_init(BinCounter* counter) {
    const auto made = +[](GObject*, GstClockTime, GstElement* element) {
        if (std::string_view(G_OBJECT_TYPE_NAME(element)) != "GstWebRTCBin")
            return;
        ++liveWebRTCBins;
        g_object_weak_ref(
            G_OBJECT(element), [](gpointer, GObject*) { --liveWebRTCBins; }, nullptr);
        GObject* ice = nullptr;
        g_object_get(element, "ice-agent", &ice, nullptr);
        GObject* agent = nullptr;
        if (ice)
            g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            ++liveICEAgents;
            g_object_weak_ref(
                agent, [](gpointer, GObject*) { --liveICEAgents; }, nullptr);
            g_object_unref(agent);
        }
        if (ice)
            g_object_unref(ice);
    };
    gst_tracing_register_hook(GST_TRACER(counter), "element-new", G_CALLBACK(made));
}

/// Counts from here on.
void countWebRTCBins() {
    [[maybe_unused]] static const gpointer counter = [] {
        gst_init(nullptr, nullptr);
        return g_object_new(bin_counter_get_type(), nullptr);
    }();
}

} // namespace
} // namespace velmor::testing
