#pragma once

#include "VelmorPlatform/Bytes.h"

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmor::testing {

/// The ways in which a key could be written into a log: hexadecimal in either case, and base64
/// with either alphabet, padded or not.
std::vector<std::string> spellings(ByteSpan secret);

/// Those of the secrets that occur in `log`. Text secrets are looked for as they stand.
std::vector<std::string> secretsIn(std::string_view log, const std::vector<std::string>& secrets);

/// The TURN server's password when the test runs in the network sandbox.
std::vector<std::string> sandboxSecrets();

/// Keeps a copy of what the process writes to standard error while it lives, its children
/// included, and lets it through as it comes.
class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture();

    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    /// Everything written so far.
    std::string text() const;

private:
    /// Takes what waits in the pipe, keeps it and passes it on.
    void drain() const;

    int original_ = -1;
    int reading_ = -1;
    int stop_ = -1;
    mutable std::mutex mutex_;
    mutable std::string captured_;
    std::thread thread_;
};

} // namespace velmor::testing
