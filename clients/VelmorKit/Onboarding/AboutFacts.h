#pragma once

#include <QUrl>

#include <string>
#include <string_view>
#include <vector>

namespace velmor {

/// One link of the about screen.
struct AboutLink {
    std::string title;
    QUrl url;
    /// A stable dotted identifier, such as "about.privacy".
    std::string identifier;

    bool operator==(const AboutLink&) const = default;
};

/// The fixed texts and links of the phone's about screen. The caller supplies the version and the
/// build; nothing here is trimmed or checked, so an empty one leaves its place empty.
namespace AboutFacts {

/// "Velmor 1.4.0 (212)".
std::string versionLine(std::string_view version, std::string_view build);

/// "1.4.0 (212)".
std::string buildLine(std::string_view version, std::string_view build);

/// The privacy policy, then the terms.
const std::vector<AboutLink>& links();

} // namespace AboutFacts

} // namespace velmor
