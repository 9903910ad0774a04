#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::testing {

/// Runs and steers the stand-in for the service and the web services (see README.md beside this
/// file for its commands). Needs no event loop. Failures throw `std::runtime_error`.
class StandIn {
public:
    using Json = nlohmann::json;
    using Bytes = std::vector<std::uint8_t>;

    /// Marks a stand-in that something else starts, such as the launch agent.
    struct StartedElsewhere {};

    /// Starts one in a temporary home of its own and waits until it serves.
    StandIn();

    /// Starts one in the given home and waits until it serves.
    explicit StandIn(std::string home);

    /// Steers whichever stand-in serves in the given home at the time of a call.
    StandIn(std::string home, StartedElsewhere);

    /// Ends the process that this object started. It also ends when the test's process dies.
    ~StandIn();

    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    /// The program, which may be copied into a bundle as the service.
    static std::string executable();

    const std::string& home() const { return home_; }
    std::string controlSocketPath() const;

    /// The host's private key, as it keeps it in its home.
    Bytes identityKey() const;

    /// Starts it again after it has ended. It keeps its identity, its ports and its devices.
    void start();

    /// Ends it in an orderly way and waits for its exit.
    void stop();

    /// Ends it with no chance to tidy up and waits for its exit.
    void kill();

    /// Whether it takes commands right now.
    bool isServing() const;

    /// Runs one command and returns its result, first waiting for the stand-in to serve. No command
    /// waits for the code under test, so a call is safe on that code's thread.
    Json call(const std::string& command, const Json& arguments = Json::object());

    /// Feeds a device's bytes into a connection made by the command "open_pipe" and returns all
    /// that the host has written to it since the last exchange.
    Bytes exchange(int connection, std::span<const std::uint8_t> bytes = {});

    /// Bytes travel in commands and results as hexadecimal text.
    static std::string hex(std::span<const std::uint8_t> bytes);
    static Bytes bytes(const Json& hex);

private:
    std::string steeringSocketPath() const;
    void awaitServing();
    void end(int signal);

    std::string home_;
    bool ownsHome_ = false;
    pid_t child_ = 0;
};

} // namespace velmor::testing
