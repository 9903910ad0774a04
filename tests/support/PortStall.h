#pragma once

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace velmor::testing {

/// Runs an nftables script in the sandbox's network, and fails the test if nft refuses it.
inline void nft(const std::string& script) {
    EXPECT_EQ(std::system(fmt::format("nft '{}'", script).c_str()), 0) << script;
}

/// Drops every TCP segment to or from one port as it arrives, as a path that carries nothing
/// does, or a random `percent` of them, each drawn on its own, as a lossy path does, until it is
/// lifted or destroyed; other packets pass. Or only those on their way to the port, as a path
/// that has stopped carrying one direction does, while the other still delivers. For the network
/// sandbox, whose network of its own holds the rule.
class PortStall {
public:
    enum class Way { both, toPort };

    explicit PortStall(int port, int percent = 100, Way way = Way::both) {
        const std::string drop =
            percent < 100 ? fmt::format("numgen random mod 100 < {} drop", percent) : "drop";
        std::string script =
            fmt::format("add table inet stall; "
                        "add chain inet stall input {{ type filter hook input priority 0; }}; "
                        "add rule inet stall input tcp dport {0} {1}",
                        port, drop);
        if (way == Way::both)
            script += fmt::format("; add rule inet stall input tcp sport {0} {1}", port, drop);
        nft(script);
    }
    PortStall(const PortStall&) = delete;
    PortStall& operator=(const PortStall&) = delete;
    ~PortStall() { lift(); }

    void lift() {
        if (std::exchange(isOn_, false))
            nft("delete table inet stall");
    }

private:
    bool isOn_ = true;
};

} // namespace velmor::testing
