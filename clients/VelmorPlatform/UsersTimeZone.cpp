#include "VelmorPlatform/UsersTimeZone.h"

#include <sys/stat.h>
#include <unicode/timezone.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {
namespace {

/// Where the system names its time zone when the TZ variable doesn't.
constexpr const char* systemZoneFile = "/etc/localtime";
/// The folder of the zone files, whose paths below it are the zones' identifiers.
constexpr std::string_view zoneFolder = "zoneinfo/";
/// The links followed from a zone file to one whose path names a zone, as many as the system
/// follows in one path.
constexpr int zoneLinkLimit = 40;

/// The variable's zone as the C library reads it: a zone file or a zone's name after an optional
/// colon.
std::string_view zoneNamed(std::string_view variable) {
    if (variable.starts_with(':'))
        variable.remove_prefix(1);
    return variable;
}

/// What sets the user's time zone at one moment: the TZ variable, when there is one, and the zone
/// file that it names or, without one, the system's. A file counts by its identity as well as its
/// path, since the system's settings move to another zone by putting a new link in the old one's
/// place.
struct ZoneSetting {
    std::optional<std::string> variable;
    std::string file;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const ZoneSetting&) const = default;

    static ZoneSetting now() {
        ZoneSetting setting;
        if (const char* value = std::getenv("TZ"))
            setting.variable = value;
        if (!setting.variable)
            setting.file = systemZoneFile;
        else if (zoneNamed(*setting.variable).starts_with('/'))
            setting.file = zoneNamed(*setting.variable);
        struct stat status {};
        if (!setting.file.empty() && ::lstat(setting.file.c_str(), &status) == 0) {
            setting.device = status.st_dev;
            setting.inode = status.st_ino;
            setting.modifiedNs = status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec;
        }
        return setting;
    }
};

/// The zone of that identifier, or null when ICU doesn't know it.
std::unique_ptr<icu::TimeZone> knownZone(std::string_view identifier) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), identifier.size()))));
    return zone && *zone != icu::TimeZone::getUnknown() ? std::move(zone) : nullptr;
}

/// The zone whose identifier a zone file's path holds after the zone folder, or the path of a link
/// that it leads to: the system's file is a link to the zone's own, which may be one to another
/// name of the same zone.
std::unique_ptr<icu::TimeZone> zoneOfFile(std::filesystem::path file) {
    for (int link = 0; link <= zoneLinkLimit; ++link) {
        const std::string path = file.lexically_normal().string();
        if (const std::size_t folder = path.rfind(zoneFolder); folder != std::string::npos) {
            std::string_view identifier = std::string_view(path).substr(folder + zoneFolder.size());
            // Folders that hold the same zones, by the clock with or without leap seconds.
            for (std::string_view reckoning : {"posix/", "right/"})
                if (identifier.starts_with(reckoning))
                    identifier.remove_prefix(reckoning.size());
            if (auto zone = knownZone(identifier))
                return zone;
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(file, error);
        if (error)
            return nullptr;
        file = file.parent_path() / target;
    }
    return nullptr;
}

/// The zone of a setting; null when ICU has no memory left.
icu::TimeZone* zoneOf(const ZoneSetting& setting) {
    std::unique_ptr<icu::TimeZone> zone;
    if (!setting.file.empty())
        zone = zoneOfFile(setting.file);
    else if (const std::string_view name = zoneNamed(*setting.variable); name.empty())
        zone = knownZone("UTC"); // as the C library reads an empty one
    else
        zone = knownZone(name);
    // A rule such as "CET-1CEST,M3.5.0,M10.5.0/3", or a copy of a zone file: ICU's own reading.
    return zone ? zone.release() : icu::TimeZone::detectHostTimeZone();
}

/// The user's zone with the setting it was found for, found again when the setting has changed.
class UsersZone {
public:
    icu::TimeZone* create() {
        ZoneSetting setting = ZoneSetting::now();
        const std::lock_guard lock(mutex_);
        if (!zone_ || setting != setting_) {
            // The C library's clock follows too, for the few times that are written through it.
            ::tzset();
            zone_.reset(zoneOf(setting));
            setting_ = std::move(setting);
        }
        return zone_ ? zone_->clone() : nullptr;
    }

private:
    std::mutex mutex_;
    ZoneSetting setting_;
    std::unique_ptr<icu::TimeZone> zone_;
};

} // namespace

icu::TimeZone* createUsersTimeZone() {
    static UsersZone usersZone;
    return usersZone.create();
}

} // namespace velmor
