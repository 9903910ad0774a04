#include "support/SecretSearch.h"

#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Text.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

namespace velmor::testing {

std::vector<std::string> spellings(ByteSpan secret) {
    const std::string hex = Hex::encode(secret);
    std::string base64 = Base64::encode(secret);
    std::string base64url = base64;
    std::ranges::replace(base64url, '+', '-');
    std::ranges::replace(base64url, '/', '_');
    std::vector<std::string> forms{hex, Text::uppercased(hex), base64, base64url};
    for (std::size_t count = forms.size(), form = 2; form < count; ++form) {
        std::string unpadded = forms[form];
        while (unpadded.ends_with('='))
            unpadded.pop_back();
        forms.push_back(std::move(unpadded));
    }
    return forms;
}

void addSpellings(std::vector<std::string>& secrets, std::initializer_list<Bytes> keys) {
    for (const Bytes& key : keys)
        std::ranges::copy(spellings(key), std::back_inserter(secrets));
}

void addInvite(std::vector<std::string>& secrets, const std::string& qrPayload,
               std::string manualCode) {
    secrets.push_back(qrPayload);
    secrets.push_back(manualCode);
    std::erase(manualCode, '-');
    secrets.push_back(std::move(manualCode));
}

std::vector<std::string> secretsIn(std::string_view log, const std::vector<std::string>& secrets) {
    std::vector<std::string> found;
    for (const std::string& secret : secrets) {
        if (!secret.empty() && log.contains(secret))
            found.push_back(secret);
    }
    return found;
}

std::vector<std::string> sandboxSecrets() {
    const char* folder = std::getenv("VELMOR_SANDBOX");
    if (!folder)
        return {};
    const auto network = Files::read(Files::join(folder, "network.json"), SIZE_MAX);
    if (!network)
        throw std::runtime_error("the sandbox has no network.json");
    return {nlohmann::json::parse(*network)["turn_password"].get<std::string>()};
}

StandardErrorCapture::StandardErrorCapture() {
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0)
        throw std::runtime_error("standard error can't be captured");
    // Only the reading end waits for nothing: a writer is held up until there is room.
    reading_ = pipe[0];
    ::fcntl(reading_, F_SETFL, O_NONBLOCK);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    std::fflush(stderr);
    original_ = ::dup(STDERR_FILENO);
    ::dup2(pipe[1], STDERR_FILENO);
    ::close(pipe[1]);
    thread_ = std::thread([this] {
        std::array<pollfd, 2> waiting{{{reading_, POLLIN, 0}, {stop_, POLLIN, 0}}};
        while (TEMP_FAILURE_RETRY(::poll(waiting.data(), waiting.size(), -1)) > 0) {
            drain();
            // The pipe hangs up when no writer is left.
            if (waiting[1].revents != 0 || (waiting[0].revents & POLLHUP) != 0)
                return;
        }
    });
}

StandardErrorCapture::~StandardErrorCapture() {
    std::fflush(stderr);
    ::dup2(original_, STDERR_FILENO);
    const std::uint64_t once = 1;
    std::ignore = ::write(stop_, &once, sizeof once);
    thread_.join();
    drain();
    for (const int descriptor : {original_, reading_, stop_})
        ::close(descriptor);
}

std::string StandardErrorCapture::text() const {
    std::fflush(stderr);
    drain();
    const std::lock_guard lock(mutex_);
    return captured_;
}

void StandardErrorCapture::drain() const {
    const std::lock_guard lock(mutex_);
    std::array<char, 4096> chunk;
    ssize_t count = 0;
    while ((count = TEMP_FAILURE_RETRY(::read(reading_, chunk.data(), chunk.size()))) > 0) {
        captured_.append(chunk.data(), count);
        for (std::string_view rest(chunk.data(), count); !rest.empty();) {
            const ssize_t written =
                TEMP_FAILURE_RETRY(::write(original_, rest.data(), rest.size()));
            if (written <= 0)
                break;
            rest.remove_prefix(written);
        }
    }
}

} // namespace velmor::testing
