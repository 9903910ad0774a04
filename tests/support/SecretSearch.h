#pragma once

#include "VelmorPlatform/Bytes.h"

#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmor::testing {

/// The ways in which a key could be written into a log: hexadecimal in either case, and base64
/// with either alphabet, padded or not.
std::vector<std::string> spellings(ByteSpan secret);

/// Adds to `secrets` every spelling of each key.
void addSpellings(std::vector<std::string>& secrets, std::initializer_list<Bytes> keys);

/// Adds to `secrets` the texts of an invite: its QR payload, and its manual code with and without
/// the dashes.
void addInvite(std::vector<std::string>& secrets, const std::string& qrPayload,
               std::string manualCode);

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
