#pragma once

#include "VelmorPlatform/Bytes.h"

#include <expected>
#include <string>

/// The update feed is one file: a line with the base64 of an Ed25519 signature, and then the bytes
/// that it signs, a JSON object such as {"version": "1.2.0", "url": "https://…"}.
namespace velmor::UpdateFeed {

inline constexpr std::size_t maximumSize = 64 * 1024;
inline constexpr std::size_t publicKeyLength = 32;

struct Release {
    /// Numbers separated by dots.
    std::string version;
    /// The https page where the user gets it.
    std::string url;

    bool isNewerThan(std::string_view installedVersion) const;
};

/// Checks the signature before it reads anything that is signed. The error is a sentence for the
/// user.
std::expected<Release, std::string> open(std::string_view feed, ByteSpan publicKey);

bool isSecureURL(std::string_view url);

} // namespace velmor::UpdateFeed
