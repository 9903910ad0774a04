// Drives the terminal guard with any order of operations, and checks that the output that passes
// is contiguous and that an attachment is released once at most.

#include "ffi/guards/terminal_attachment.h"

#include "../script.h"

#include <map>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::core::ffi;
    using velmor::fuzz::require;
    using Event = TerminalAttachmentEvent;

    velmor::fuzz::Script script(data, size);
    ClientTerminalAttachment guard;
    std::uint64_t issued = 0;
    std::map<std::uint64_t, std::uint64_t> last_output;
    std::set<std::uint64_t> released;

    const auto release = [&](std::uint64_t id) {
        require(released.insert(id).second && !guard.active_phase(id));
    };
    const auto observe = [&](const TerminalResult<Event>& event) {
        if (!event)
            return;
        if (const auto* ended = std::get_if<Event::Ended>(&*event))
            release(ended->route.attachment_id);
        if (const auto* read = std::get_if<Event::History>(&*event))
            require(read->history.complete && read->history.offset == 0 &&
                    (read->history.available || read->history.bytes.empty()));
        if (const auto* passed = std::get_if<Event::Output>(&*event)) {
            const TerminalOutput& output = passed->output;
            const auto [last, first] = last_output.try_emplace(output.attachment_id);
            require(!released.contains(output.attachment_id) && passed->became_live == first);
            require(first ? output.full : output.sequence == last->second + 1);
            last->second = output.sequence;
        }
    };

    while (!script.done()) {
        const std::uint32_t operation = script.pick(14);
        const std::uint64_t id = issued - script.pick(4);
        const std::uint64_t epoch = script.near(1);
        const std::uint64_t sequence = script.pick(16);
        switch (operation) {
        case 0:
            if (const auto subscribe = guard.begin_subscribe("pane", epoch, 24, 80))
                require(subscribe->attachment_id == ++issued);
            break;
        case 1:
            (void)guard.record_subscribe_sequence(id, sequence);
            break;
        case 2:
            observe(guard.accept_attached({sequence, "pane", epoch, id}));
            break;
        case 3:
            observe(guard.accept_output({"pane", epoch, id, sequence, 24, 80, script.flag()}));
            break;
        case 4:
            observe(guard.accept_viewport({sequence, "pane", epoch, id, 0, 0, 24}));
            break;
        case 5:
            (void)guard.record_scroll_sequence(id, sequence);
            break;
        case 6:
            (void)guard.record_history_sequence(id, sequence);
            break;
        case 7:
            observe(guard.accept_history({sequence, "pane", epoch, id, true,
                                          velmor::core::Bytes(script.pick(3)), 1, false,
                                          script.pick(4), script.flag()}));
            break;
        case 8:
            observe(guard.accept_history_error(sequence));
            break;
        case 9:
            guard.cancel_history_request(id, sequence);
            break;
        case 10:
            observe(guard.accept_subscribe_error(sequence));
            break;
        case 11:
            observe(guard.accept_ended({"pane", epoch, id}));
            break;
        case 12:
            if (guard.cancel_attachment("pane", epoch, id))
                release(id);
            break;
        default:
            if (guard.end_local_failure("pane", epoch, id).value_or(std::nullopt))
                release(id);
        }
        require(guard.active_attachment_count() <= 4);
        if (guard.make_input("pane", epoch, id, {}))
            require(last_output.contains(id) && !released.contains(id));
    }
    return 0;
}
