#pragma once

#include <glib-object.h>

#include <memory>
#include <mutex>
#include <vector>

namespace velmor {

/// Connects GObject signals to handlers that keep `Owner` alive for as long as GLib may call
/// them, even while another thread disconnects them.
template <class Owner>
class GObjectSignals {
public:
    ~GObjectSignals() { disconnectAll(); }

    /// `handler` takes the signal's arguments and then an `Owner*`. Any thread. After
    /// `disconnectAll()` it connects nothing: a handler kept then would keep its owner for good.
    void connect(gpointer object, const char* signal, GCallback handler,
                 const std::shared_ptr<Owner>& owner) {
        const gulong id = g_signal_connect_data(
            object, signal, handler, new std::shared_ptr<Owner>(owner),
            [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Owner>*>(data); },
            GConnectFlags(0));
        {
            const std::lock_guard lock(mutex_);
            if (!isDisconnected_) {
                connections_.emplace_back(G_OBJECT(g_object_ref(object)), id);
                return;
            }
        }
        g_signal_handler_disconnect(object, id);
    }

    /// Disconnects every handler, for good. Any thread.
    void disconnectAll() {
        std::vector<std::pair<GObject*, gulong>> connections;
        {
            const std::lock_guard lock(mutex_);
            isDisconnected_ = true;
            connections.swap(connections_);
        }
        for (const auto& [object, id] : connections) {
            g_signal_handler_disconnect(object, id);
            g_object_unref(object);
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<GObject*, gulong>> connections_;
    bool isDisconnected_ = false;
};

/// The owner that a handler was connected with.
template <class Owner>
Owner& ownerOf(gpointer data) {
    return **static_cast<std::shared_ptr<Owner>*>(data);
}

} // namespace velmor
