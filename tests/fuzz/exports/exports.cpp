// The input is a series of calls: a byte that picks the export, then its arguments. A constructor
// replaces the object that later methods of its type are called on.

#include "export_table.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

using namespace velmor::fuzz;

namespace {

std::uint64_t make_identity() {
    std::string folder = std::filesystem::temp_directory_path() / "velmor-fuzz-XXXXXX";
    if (!mkdtemp(folder.data()))
        std::abort();
    const std::string path = folder + "/identity";
    const ByteView view{std::int32_t(path.size()),
                        reinterpret_cast<const std::uint8_t*>(path.data())};
    CallStatus status{};
    const auto identity = velmor_core_fn_constructor_deviceidentity_load_or_generate(
        velmor_core_buffer_from_bytes(view, &status), &status);
    std::filesystem::remove_all(folder);
    if (identity == 0)
        std::abort();
    return identity;
}

/// A typed error is one case, and code 2 may only mean a malformed argument: never a fault.
bool is_expected(const CallStatus& status) {
    const std::string_view text(reinterpret_cast<const char*>(status.error_buf.data),
                                status.error_buf.len);
    return (status.code == VELMOR_CALL_SUCCESS && text.empty()) ||
           (status.code == VELMOR_CALL_ERROR && text.size() == sizeof(std::int32_t)) ||
           (status.code == VELMOR_CALL_PANIC && text.starts_with("Failed to convert arg '"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::uint64_t identity = make_identity();
    CallStatus unused{};
    std::map<const ObjectType*, std::uint64_t> live{
        {&DeviceIdentity, DeviceIdentity.clone(identity, &unused)}};

    for (Input input{{data, size}}; !input.rest.empty(); input.status = {}) {
        const Export& chosen = exports[input.next<std::uint8_t>() % std::size(exports)];
        if (chosen.takes && !live.contains(chosen.takes))
            continue;
        input.handle = chosen.takes ? chosen.takes->clone(live[chosen.takes], &unused) : 0;

        const std::uint64_t result = chosen.call(input);
        if (!is_expected(input.status))
            std::abort();
        release(input.status.error_buf);
        if (chosen.makes && result != 0) {
            if (const auto replaced = std::exchange(live[chosen.makes], result))
                chosen.makes->release(replaced, &unused);
        }
    }

    for (const auto& [type, handle] : live)
        type->release(handle, &unused);
    return 0;
}
