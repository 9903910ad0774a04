#include "ffi/guards/checks.h"

#include "base/text.h"
#include "base/utf8.h"

namespace velmor::core::ffi {
namespace {

constexpr std::size_t max_text_bytes = 4096;
constexpr std::size_t max_mime_type_bytes = 128;
constexpr std::size_t asset_id_digits = 64;
constexpr std::size_t sha256_bytes = 32;

bool is_asset_id(std::string_view id) {
    return id.size() == asset_id_digits &&
           id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

} // namespace

bool is_pane_id(std::string_view pane_id) {
    return is_filled(pane_id, max_route_id_bytes) && is_valid_utf8(pane_id);
}

bool is_printable(std::string_view text, std::size_t max_bytes) {
    return text.size() <= max_bytes && !has_control_character(text);
}

bool valid_text(std::string_view text) {
    return is_identifier(text, max_text_bytes);
}

bool valid_file(std::string_view name, std::string_view mime_type, std::uint64_t size) {
    return is_identifier(name, max_asset_name_bytes) &&
           is_identifier(mime_type, max_mime_type_bytes) && size <= max_asset_bytes;
}

bool valid_asset(const ChatAsset& asset) {
    return is_asset_id(asset.asset_id) && valid_file(asset.name, asset.mime_type, asset.size) &&
           asset.sha256.size() == sha256_bytes &&
           asset.availability == AssetAvailability::Available;
}

bool valid_route(const ChatRoute& route) {
    return is_identifier(route.pane_id, max_route_id_bytes) &&
           is_identifier(route.session_id, max_route_id_bytes) && route.epoch != 0 &&
           route.generation != 0;
}

bool valid_media_route(const MediaRoute& route) {
    if (!is_identifier(route.pane_id, max_route_id_bytes) || route.epoch == 0)
        return false;
    if (route.attachment_id != 0)
        return route.session_id.empty() && route.generation == 0;
    return is_identifier(route.session_id, max_route_id_bytes) && route.generation != 0;
}

bool is_subscribed(const ChatState& state, std::uint64_t epoch) {
    return epoch != 0 && state.epoch == epoch && state.generation != 0 &&
           state.subscription_id != 0 && state.sequence != 0;
}

} // namespace velmor::core::ffi
