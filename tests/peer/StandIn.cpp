#include "peer/StandIn.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace velmor::testing {
namespace {

/// Only ends a test that has failed.
constexpr std::chrono::seconds timeLimit{60};
constexpr int pollMilliseconds = 2;
constexpr const char* stateFolder = "/.local/state/velmor/";

template <typename Condition>
bool holdsInTime(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::poll(nullptr, 0, pollMilliseconds);
    }
    return true;
}

/// One connection to the steering socket, which carries a line each way.
class SteeringConnection {
public:
    explicit SteeringConnection(const std::string& path)
        : socket_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const timeval limit{.tv_sec = timeLimit.count(), .tv_usec = 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

        sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        isOpen_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    ~SteeringConnection() { ::close(socket_); }

    SteeringConnection(const SteeringConnection&) = delete;
    SteeringConnection& operator=(const SteeringConnection&) = delete;

    bool isOpen() const { return isOpen_; }

    void write(std::string_view text) const {
        while (!text.empty())
            text.remove_prefix(moved(::send(socket_, text.data(), text.size(), MSG_NOSIGNAL)));
    }

    std::string readLine() const {
        std::string line;
        std::array<char, 65536> chunk;
        while (!line.ends_with('\n'))
            line.append(chunk.data(), moved(::recv(socket_, chunk.data(), chunk.size(), 0)));
        return line;
    }

private:
    static std::size_t moved(ssize_t count) {
        if (count < 0 && errno == EINTR)
            return 0;
        if (count <= 0)
            throw std::runtime_error("the stand-in does not answer");
        return static_cast<std::size_t>(count);
    }

    int socket_;
    bool isOpen_ = false;
};

std::string makeTemporaryHome() {
    // Not below TMPDIR, which may be too long for a socket's path.
    std::string path = "/tmp/velmor-peer-XXXXXX";
    if (!::mkdtemp(path.data()))
        throw std::runtime_error("cannot make a home for the stand-in");
    return path;
}

pid_t spawn(std::string program, const std::string& home) {
    std::string homeSetting = "HOME=" + home;
    std::vector<char*> environment{homeSetting.data()};
    for (char** setting = environ; *setting; ++setting) {
        if (!std::string_view(*setting).starts_with("HOME="))
            environment.push_back(*setting);
    }
    environment.push_back(nullptr);
    const std::array<char*, 2> arguments{program.data(), nullptr};

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("cannot start the stand-in");
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() == parent)
            ::execve(arguments[0], arguments.data(), environment.data());
        ::_exit(EXIT_FAILURE);
    }
    return child;
}

bool reap(pid_t child) {
    return ::waitpid(child, nullptr, WNOHANG) != 0;
}

} // namespace

StandIn::StandIn() : StandIn(makeTemporaryHome(), StartedElsewhere{}) {
    ownsHome_ = true;
    start();
}

StandIn::StandIn(std::string home) : StandIn(std::move(home), StartedElsewhere{}) {
    start();
}

StandIn::StandIn(std::string home, StartedElsewhere) : home_(std::move(home)) {}

StandIn::~StandIn() {
    stop();
    if (ownsHome_) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
}

std::string StandIn::executable() {
    return VELMOR_STAND_IN;
}

std::string StandIn::controlSocketPath() const {
    return home_ + stateFolder + "control.sock";
}

StandIn::Bytes StandIn::identityKey() const {
    std::ifstream state(home_ + stateFolder + "stand-in.json");
    return bytes(Json::parse(state)["identity"]);
}

std::string StandIn::steeringSocketPath() const {
    return home_ + stateFolder + "stand-in.sock";
}

void StandIn::start() {
    kill();
    child_ = spawn(executable(), home_);
    awaitServing();
}

void StandIn::stop() {
    end(SIGTERM);
}

void StandIn::kill() {
    end(SIGKILL);
}

bool StandIn::isServing() const {
    return SteeringConnection(steeringSocketPath()).isOpen();
}

StandIn::Json StandIn::call(const std::string& command, const Json& arguments) {
    awaitServing();
    const SteeringConnection connection(steeringSocketPath());
    connection.write(Json{{"command", command}, {"arguments", arguments}}.dump() + '\n');

    Json reply = Json::parse(connection.readLine());
    if (reply.contains("error"))
        throw std::runtime_error(command + " failed: " + reply["error"].get<std::string>());
    return std::move(reply["result"]);
}

StandIn::Bytes StandIn::exchange(int connection, std::span<const std::uint8_t> bytes) {
    return StandIn::bytes(call("exchange", {{"connection", connection}, {"bytes", hex(bytes)}}));
}

std::string StandIn::hex(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += {digits[byte >> 4], digits[byte & 0x0F]};
    return text;
}

StandIn::Bytes StandIn::bytes(const Json& hex) {
    const auto& text = hex.get_ref<const std::string&>();
    Bytes result;
    for (std::size_t at = 0; at < text.size(); at += 2)
        result.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
    return result;
}

void StandIn::awaitServing() {
    const bool serves = holdsInTime([this] {
        if (child_ && reap(child_)) {
            child_ = 0;
            throw std::runtime_error("the stand-in has exited");
        }
        return isServing();
    });
    if (!serves)
        throw std::runtime_error("no stand-in serves in " + home_);
}

void StandIn::end(int signal) {
    const pid_t child = std::exchange(child_, 0);
    if (!child)
        return;
    ::kill(child, signal);
    if (!holdsInTime([child] { return reap(child); })) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

} // namespace velmor::testing
