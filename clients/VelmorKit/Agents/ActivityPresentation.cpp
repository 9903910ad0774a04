#include "VelmorKit/Agents/ActivityViewModel.h"

#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Text.h"

#include <algorithm>
#include <map>

namespace velmor {
namespace {

constexpr std::string_view separator = " \u00B7 ";

const std::map<std::string_view, std::string_view> verbs = {
    {"terminal_attach", "Opened"}, {"terminal_end", "Ended"},    {"start_agent", "Started"},
    {"close_pane", "Closed"},      {"pair", "Paired"},           {"upload", "Attached"},
    {"revoke", "Forgot"},          {"rename_pane", "Renamed"},   {"chat_send", "Sent"},
    {"tamlo_update", "Updated"},   {"update_daemon", "Updated"},
};

const std::map<std::string_view, std::string_view> glyphs = {
    {"terminal_attach", "terminal"},
    {"terminal_end", "terminal"},
    {"start_agent", "play.fill"},
    {"close_pane", "xmark"},
    {"pair", "link"},
    {"upload", "paperclip"},
    {"revoke", "person.crop.circle.badge.xmark"},
    {"rename_pane", "pencil"},
};

/// What follows the verb in a title, by operation.
const std::map<std::string_view, std::string_view> titleNouns = {
    {"terminal_attach", " terminal"}, {"terminal_end", " terminal"}, {"close_pane", " pane"},
    {"rename_pane", " pane"},         {"chat_send", " pane"},        {"tamlo_update", " Tamlo"},
    {"update_daemon", " velmord"},
};

const std::map<std::string_view, std::string_view> statuses = {
    {"ok", "ok"},
    {"failed", "failed"},
    {"outcome_unknown", "unknown"},
    {"unknown", "unknown"},
    {"pending", "pending"},
    {"applied", "applied"},
    {"attached", "attached"},
    {"written", "written"},
    {"allow_once", "allowed once"},
    {"deny", "denied"},
    {"refused", "refused"},
};

std::string_view lookup(const std::map<std::string_view, std::string_view>& table,
                        std::string_view key, std::string_view fallback) {
    const auto found = table.find(key);
    return found == table.end() ? fallback : found->second;
}

/// "media_upload" reads "Media Upload"; every word of a piece is capitalized.
std::string wordsOf(std::string_view op) {
    std::vector<std::string> pieces;
    for (const std::string_view piece : Text::split(op, '_')) {
        if (piece.empty())
            continue;
        std::vector<std::string> words;
        for (const std::string_view word : Text::split(piece, ' '))
            words.push_back(Text::capitalized(Text::lowercased(word)));
        pieces.push_back(Text::joined(words, " "));
    }
    return Text::joined(pieces, " ");
}

/// The text after the final "/", trailing ones ignored.
std::string_view lastComponent(std::string_view path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos)
        return {};
    path = path.substr(0, end + 1);
    return path.substr(path.rfind('/') + 1);
}

} // namespace

std::string ActivityViewModel::verb(const JournalEntry& entry) {
    if (entry.op == "decision") {
        if (entry.outcome == "allow_once")
            return "Allowed once";
        return entry.outcome == "deny" ? "Denied" : "Decision";
    }
    const auto found = verbs.find(entry.op);
    return found == verbs.end() ? Text::isolated(wordsOf(entry.op)) : std::string(found->second);
}

std::string ActivityViewModel::glyph(const JournalEntry& entry) {
    return std::string(lookup(glyphs, entry.op, "clock"));
}

std::string ActivityViewModel::title(const JournalEntry& entry) {
    std::string title = verb(entry);
    const bool succeeded = entry.outcome == "ok";
    if (entry.op == "start_agent" && succeeded)
        return title + " " + Text::isolated(entry.target);
    if (entry.op == "upload" && succeeded && entry.target.starts_with('/')) {
        // A path of slashes alone names no file.
        const std::string_view file = lastComponent(entry.target);
        return file.empty() ? title : title + " " + Text::isolated(file);
    }
    return title + std::string(lookup(titleNouns, entry.op, ""));
}

std::string ActivityViewModel::status(const JournalEntry& entry) {
    if (entry.op == "terminal_end")
        return "ended";
    if (entry.outcome.starts_with("refused:"))
        return "refused";
    return std::string(lookup(statuses, entry.outcome, "unknown"));
}

std::string ActivityViewModel::time(const JournalEntry& entry, const Calendar& calendar) {
    return formatDate(dateFromUnixMs(entry.atUnixMs), DateStyle::none, TimeStyle::shortened,
                      Locale{}, calendar.timeZone);
}

std::string ActivityViewModel::actor(const JournalEntry& entry, std::string_view ownDeviceId) {
    if (!ownDeviceId.empty() && entry.deviceId == ownDeviceId)
        return "this iPhone";
    if (std::ranges::find(hostActorTokens, entry.deviceId) != std::end(hostActorTokens))
        return "the host";
    return Text::isolated(Text::prefix(entry.deviceId, 8));
}

ActivityRowPresentation ActivityViewModel::row(const JournalEntry& entry,
                                               std::string_view ownDeviceId,
                                               const Calendar& calendar) {
    std::string meta = actor(entry, ownDeviceId);
    meta.append(separator).append(time(entry, calendar)).append(separator).append(status(entry));
    return {glyph(entry), title(entry), std::move(meta)};
}

std::string ActivityViewModel::ownDeviceId(const std::vector<PairedHost>& pairedHosts) {
    return pairedHosts.empty() ? std::string() : Hex::encode(pairedHosts.front().deviceId);
}

ActivityEntryDetail ActivityViewModel::detail(const JournalEntry& entry) {
    return {entry.target, entry.deviceId, entry.outcome, entry.op};
}

} // namespace velmor
