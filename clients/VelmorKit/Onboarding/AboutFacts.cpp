#include "VelmorKit/Onboarding/AboutFacts.h"

namespace velmor::AboutFacts {

namespace {

const QUrl& privacyURL() {
    static const QUrl url(QStringLiteral("https://" VELMOR_WEB_DOMAIN "/privacy"));
    return url;
}

const QUrl& termsURL() {
    static const QUrl url(QStringLiteral("https://" VELMOR_WEB_DOMAIN "/terms"));
    return url;
}

} // namespace

std::string versionLine(std::string_view version, std::string_view build) {
    return "Velmor " + buildLine(version, build);
}

std::string buildLine(std::string_view version, std::string_view build) {
    std::string line(version);
    line += " (";
    line += build;
    line += ')';
    return line;
}

const std::vector<AboutLink>& links() {
    static const std::vector<AboutLink> list{
        {"Privacy policy", privacyURL(), "about.privacy"},
        {"Terms", termsURL(), "about.terms"},
    };
    return list;
}

} // namespace velmor::AboutFacts
