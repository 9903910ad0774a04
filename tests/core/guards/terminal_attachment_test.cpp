#include "ffi/guards/terminal_attachment.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace velmor::core::ffi {
namespace {

using Error = TerminalAttachmentError;
using Event = TerminalAttachmentEvent;

const Event ignored = Event::Ignored{};

template <class T>
std::optional<Error> error_of(const TerminalResult<T>& result) {
    return result ? std::nullopt : std::optional(result.error());
}

TerminalOutput output(std::uint64_t sequence) {
    return {pane, epoch, 1, sequence, 24, 80, true, {'a'}};
}

TerminalViewport viewport(std::uint64_t in_reply_to) {
    return {in_reply_to, pane, epoch, 1, 0, 0, 24};
}

TerminalHistory chunk(std::uint32_t offset, std::size_t size, bool complete) {
    return {20, pane, epoch, 1, true, Bytes(size, 'h'), 9, false, offset, complete};
}

/// A guard whose attachment 1, subscribed under sequence 10, awaits its first output.
struct Attached : ClientTerminalAttachment {
    Attached() {
        EXPECT_TRUE(begin_subscribe(pane, epoch, 24, 80) && record_subscribe_sequence(1, 10) &&
                    accept_attached({10, pane, epoch, 1}));
    }

    bool read_history() {
        return accept_output(output(1)) && accept_viewport(viewport(10)) &&
               record_history_sequence(1, 20);
    }
};

TEST(TerminalAttachment, LimitsActiveAttachmentsAndNeverReusesAnId) {
    ClientTerminalAttachment guard;
    EXPECT_EQ(error_of(guard.begin_subscribe(pane, epoch, 512, 513)), Error::InvalidDimensions);
    for (std::uint64_t id = 1; id <= 4096; ++id) {
        ASSERT_EQ(guard.begin_subscribe(pane, epoch, 512, 512).value().attachment_id, id);
        ASSERT_TRUE(id > 4092 || guard.cancel_attachment(pane, epoch, id));
    }
    EXPECT_EQ(error_of(guard.begin_subscribe(pane, epoch, 1, 1)), Error::ActiveAttachmentLimit);
    ASSERT_TRUE(guard.cancel_attachment(pane, epoch, 4096));
    EXPECT_EQ(error_of(guard.begin_subscribe(pane, epoch, 1, 1)), Error::ConsumedIdLimit);
}

TEST(TerminalAttachment, ResumesOnlyAgainstAnAuthoritativeCatalog) {
    const CatalogSnapshot catalog{.snapshot_seq = 8,
                                  .tamlo = TamloState{TamloStateValue::Running{}},
                                  .panes = {{.pane_id = pane, .epoch = epoch}}};
    const Change<CatalogSnapshot> faults[] = {
        {"none yet", [](auto& c) { c.snapshot_seq = 0; }},
        {"stale", [](auto& c) { c.tamlo_stale = true; }},
        {"unreachable", [](auto& c) { c.tamlo->state = TamloStateValue::Unreachable{}; }},
        {"replaced", [](auto& c) { ++c.panes[0].epoch; }},
        {"exited", [](auto& c) { c.panes[0].exit = PaneExit{}; }},
    };
    ClientTerminalAttachment guard;
    for (const auto& fault : faults)
        EXPECT_EQ(error_of(guard.begin_resume(pane, epoch, 0, 0, fault(catalog))),
                  Error::WrongRoute)
            << fault.name;
    EXPECT_EQ(guard.begin_resume(pane, epoch, 24, 80, catalog),
              (Subscribe{pane, epoch, 1, 24, 80, 1, 8}));
}

TEST(TerminalAttachment, PassesOutputOnInOrderWithoutACopy) {
    Attached guard;
    EXPECT_EQ(guard.accept_subscribe_error(10), ignored);
    EXPECT_EQ(error_of(guard.make_input(pane, epoch, 1, {})), Error::InvalidState);
    TerminalOutput first = output(7);
    const std::uint8_t* bytes = first.bytes.data();
    const auto event = guard.accept_output(std::move(first));
    EXPECT_TRUE(std::get<Event::Output>(event.value()).became_live);
    EXPECT_EQ(std::get<Event::Output>(*event).output.bytes.data(), bytes);
    EXPECT_EQ(guard.accept_output(output(8)), Event(Event::Output{output(8), false}));
    EXPECT_TRUE(guard.make_input(pane, epoch, 1, Bytes(65'536)));
    EXPECT_EQ(error_of(guard.make_input(pane, epoch, 9, Bytes(65'537))), Error::InputTooLarge);
    EXPECT_EQ(error_of(guard.make_scroll(pane, epoch, 1, -4097)), Error::InvalidScroll);
    EXPECT_EQ(error_of(guard.accept_output(output(8))), Error::NonContiguousSequence);
    EXPECT_EQ(guard.accept_output(output(9)), ignored);
    EXPECT_EQ(error_of(guard.make_resize(pane, epoch, 1, 1, 1)), Error::TerminalEnded);
}

TEST(TerminalAttachment, BadOutputRemovesItAndLeavesOneUnsubscribe) {
    const std::pair<Change<TerminalOutput>, Error> cases[] = {
        {{"size", [](auto& o) { o.bytes.resize((4 << 20) + 1); }}, Error::OutputTooLarge},
        {{"geometry", [](auto& o) { o.rows = 0; }}, Error::InvalidDimensions},
        {{"patch", [](auto& o) { o.full = false; }}, Error::NonFullFirstOutput},
        {{"last sequence", [](auto& o) { o.sequence = UINT64_MAX; }}, Error::NonContiguousSequence},
    };
    for (const auto& [change, error] : cases) {
        SCOPED_TRACE(change.name);
        Attached guard;
        EXPECT_EQ(error_of(guard.accept_output(change(output(1)))), error);
        EXPECT_EQ(guard.active_attachment_count(), 0u);
        EXPECT_EQ(guard.end_local_failure(pane, epoch, 1).value(), (Unsubscribe{pane, epoch, 1}));
        EXPECT_FALSE(guard.end_local_failure(pane, epoch, 1).value());
    }
}

TEST(TerminalAttachment, WhatTheHostEndsOwesNoUnsubscribe) {
    Attached guard;
    EXPECT_EQ(error_of(guard.accept_ended({pane, epoch + 1, 1})), Error::WrongRoute);
    EXPECT_EQ(error_of(guard.accept_ended({pane, epoch, 1, text_of_size(4097)})),
              Error::EndReasonTooLong);
    ASSERT_TRUE(guard.begin_subscribe(pane, epoch, 24, 80));
    EXPECT_EQ(error_of(guard.record_subscribe_sequence(2, 10)), Error::WrongRequestSequence);
    EXPECT_EQ(guard.accept_ended({pane, epoch, 1}), Event(Event::Ended{{pane, epoch, 1}}));
    ASSERT_TRUE(guard.record_subscribe_sequence(2, 10));
    EXPECT_EQ(guard.accept_subscribe_error(10), Event(Event::Ended{{pane, epoch, 2}}));
    EXPECT_FALSE(guard.end_local_failure(pane, epoch, 1).value());
    EXPECT_FALSE(guard.end_local_failure(pane, epoch, 2).value());
}

TEST(TerminalAttachment, EachRequestGetsOneViewport) {
    Attached guard;
    ASSERT_TRUE(guard.accept_output(output(1)) && guard.record_scroll_sequence(1, 11));
    EXPECT_EQ(error_of(guard.accept_viewport(viewport(0))), Error::InvalidState);
    EXPECT_EQ(error_of(guard.make_history_request(pane, epoch, 1)), Error::InvalidState);
    EXPECT_EQ(guard.accept_history_error(11), ignored);
    for (const std::uint64_t request : {10, 11}) {
        EXPECT_TRUE(guard.accept_viewport(viewport(request)));
        EXPECT_EQ(error_of(guard.accept_viewport(viewport(request))), Error::WrongRequestSequence);
    }
    EXPECT_TRUE(guard.accept_viewport(viewport(0)));
}

TEST(TerminalAttachment, RemovalSparesARequestThatReusesItsRetiredSequence) {
    Attached guard;
    ASSERT_TRUE(guard.accept_output(output(1)) && guard.accept_viewport(viewport(10)) &&
                guard.record_scroll_sequence(1, 11));
    ASSERT_TRUE(guard.begin_subscribe(pane, epoch, 24, 80) &&
                guard.record_subscribe_sequence(2, 10));
    ASSERT_TRUE(guard.end_local_failure(pane, epoch, 1));

    EXPECT_EQ(guard.accept_subscribe_error(10), Event(Event::Ended{{pane, epoch, 2}}));
    // The scroll was the removed attachment's own, so its sequence is free again.
    EXPECT_TRUE(guard.begin_subscribe(pane, epoch, 24, 80) &&
                guard.record_subscribe_sequence(3, 11));
}

TEST(TerminalAttachment, ARefusedViewportRetiresNoRequest) {
    Attached guard;
    ASSERT_TRUE(guard.read_history());
    ASSERT_TRUE(guard.record_scroll_sequence(1, 10));
    ASSERT_TRUE(guard.begin_subscribe(pane, epoch, 24, 80) &&
                guard.record_subscribe_sequence(2, 30));

    // A scroll under the subscribe's old sequence, a history read, another attachment's request.
    for (const std::uint64_t request : {10, 20, 30}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(error_of(guard.accept_viewport(viewport(request))), Error::WrongRequestSequence);
        EXPECT_EQ(error_of(guard.record_scroll_sequence(1, request)), Error::WrongRequestSequence);
    }
}

TEST(TerminalAttachment, AnAnswerOutOfTurnRemovesAPendingAttachment) {
    ClientTerminalAttachment guard;
    ASSERT_TRUE(guard.begin_subscribe(pane, epoch, 24, 80) &&
                guard.begin_subscribe(pane, epoch, 24, 80) &&
                guard.record_subscribe_sequence(2, 10));
    EXPECT_EQ(error_of(guard.accept_output(output(1))), Error::InvalidState);
    EXPECT_EQ(error_of(guard.accept_attached({11, pane, epoch, 2})), Error::WrongRequestSequence);
    EXPECT_EQ(guard.active_attachment_count(), 0u);
    EXPECT_EQ(guard.end_local_failure(pane, epoch, 2).value(), (Unsubscribe{pane, epoch, 2}));
}

TEST(TerminalAttachment, AssemblesHistoryOrReportsItUnavailable) {
    const TerminalHistory unavailable{20, pane, epoch, 1};
    const auto outcome = [](std::uint32_t full_chunks, const TerminalHistory& last) {
        Attached guard;
        EXPECT_TRUE(guard.read_history());
        for (std::uint32_t index = 0; index < full_chunks; ++index)
            EXPECT_EQ(guard.accept_history(chunk(index * 16'384, 16'384, false)), ignored);
        const Event event = guard.accept_history(last).value();
        EXPECT_TRUE(guard.make_history_request(pane, epoch, 1));
        return std::get<Event::History>(event).history;
    };
    EXPECT_EQ(outcome(2, chunk(32'768, 100, true)), chunk(0, 32'868, true));
    EXPECT_EQ(outcome(64, chunk(1 << 20, 0, true)).bytes.size(), 1u << 20);
    EXPECT_EQ(outcome(64, chunk(1 << 20, 1, true)), unavailable);
    EXPECT_EQ(outcome(1, chunk(0, 1, true)), unavailable);
    EXPECT_EQ(outcome(0, chunk(0, 0, false)), unavailable);
    EXPECT_EQ(outcome(0, chunk(0, 16'385, true)), unavailable);

    Attached guard;
    ASSERT_TRUE(guard.read_history());
    guard.cancel_history_request(1, 19);
    EXPECT_EQ(guard.accept_history_error(20), Event(Event::History{unavailable}));
    ASSERT_TRUE(guard.record_history_sequence(1, 20));
    guard.cancel_history_request(1, 20);
    EXPECT_EQ(guard.accept_history(chunk(0, 1, true)), ignored);
}

} // namespace
} // namespace velmor::core::ffi
