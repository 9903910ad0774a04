// Checks every interface checksum and drives one terminal attachment, through the C header alone.

#include "velmor_core.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define CHECK(condition) check(condition, #condition)
#define BUFFER(literal) buffer_of(literal, sizeof literal - 1)
#define HOLDS(buffer, literal) holds(buffer, literal, sizeof literal - 1)

static void check(int condition, const char* text) {
    if (!condition) {
        fprintf(stderr, "failed: %s\n", text);
        exit(EXIT_FAILURE);
    }
}

static CallBuffer buffer_of(const char* bytes, int32_t size) {
    CallStatus status = {0};
    const ByteView view = {size, (const uint8_t*)bytes};
    return velmor_core_buffer_from_bytes(view, &status);
}

/// Releases the buffer.
static int holds(CallBuffer buffer, const char* bytes, size_t size) {
    CallStatus status = {0};
    const int same = buffer.len == size && memcmp(buffer.data, bytes, size) == 0;
    velmor_core_buffer_free(buffer, &status);
    return same && status.code == VELMOR_CALL_SUCCESS;
}

typedef struct {
    const char* name;
    uint16_t (*checksum)(void);
    uint16_t expected;
} Checksum;

#define CHECKSUM(name, expected)                                                                   \
    { #name, velmor_core_checksum_##name, expected }

/// Written out here, not read from the interface description, so that a value changed there shows.
static const Checksum checksums[] = {
    CHECKSUM(func_decode_frame, 5995),
    CHECKSUM(func_encode_frame, 23952),
    CHECKSUM(func_handshake_compatibility, 56194),
    CHECKSUM(func_encode_local_request, 30806),
    CHECKSUM(func_local_frame_length, 39586),
    CHECKSUM(func_decode_local_response, 36500),
    CHECKSUM(func_hook_engine_update_version, 44265),
    CHECKSUM(func_generate_device_id, 39021),
    CHECKSUM(func_identity_fingerprint, 44904),
    CHECKSUM(func_pairing_sas_words, 45170),
    CHECKSUM(func_parse_manual_pairing_code, 14315),
    CHECKSUM(func_parse_pairing_payload, 59512),
    CHECKSUM(func_decrypt_notification_display, 63396),
    CHECKSUM(func_decrypt_live_activity_display, 59520),
    CHECKSUM(func_generate_notification_display_keypair, 41079),

    CHECKSUM(constructor_clientsessioncontinuity_new, 12944),
    CHECKSUM(method_clientsessioncontinuity_accept_ack, 37716),
    CHECKSUM(method_clientsessioncontinuity_accept_barrier, 58542),
    CHECKSUM(method_clientsessioncontinuity_accept_ready, 39931),
    CHECKSUM(method_clientsessioncontinuity_accepts_output, 50803),
    CHECKSUM(method_clientsessioncontinuity_begin_transport, 20609),
    CHECKSUM(method_clientsessioncontinuity_command_transport, 53874),
    CHECKSUM(method_clientsessioncontinuity_prepare_foreground_resume_completion, 36428),
    CHECKSUM(method_clientsessioncontinuity_record_foreground_resume_completion_write, 22414),
    CHECKSUM(method_clientsessioncontinuity_reset, 54647),
    CHECKSUM(method_clientsessioncontinuity_transport_lost, 21886),

    CHECKSUM(constructor_clientterminalattachment_new, 51334),
    CHECKSUM(method_clientterminalattachment_accept_attached, 18700),
    CHECKSUM(method_clientterminalattachment_accept_ended, 7145),
    CHECKSUM(method_clientterminalattachment_accept_history, 30425),
    CHECKSUM(method_clientterminalattachment_accept_history_error, 32360),
    CHECKSUM(method_clientterminalattachment_accept_output, 21209),
    CHECKSUM(method_clientterminalattachment_accept_subscribe_error, 8875),
    CHECKSUM(method_clientterminalattachment_accept_viewport, 12819),
    CHECKSUM(method_clientterminalattachment_active_attachment_count, 55378),
    CHECKSUM(method_clientterminalattachment_active_phase, 5694),
    CHECKSUM(method_clientterminalattachment_attachment_id, 53443),
    CHECKSUM(method_clientterminalattachment_begin_resume, 24929),
    CHECKSUM(method_clientterminalattachment_begin_subscribe, 18195),
    CHECKSUM(method_clientterminalattachment_cancel_attachment, 38550),
    CHECKSUM(method_clientterminalattachment_cancel_history_request, 55680),
    CHECKSUM(method_clientterminalattachment_end_local_failure, 30508),
    CHECKSUM(method_clientterminalattachment_make_history_request, 22674),
    CHECKSUM(method_clientterminalattachment_make_input, 63280),
    CHECKSUM(method_clientterminalattachment_make_resize, 57472),
    CHECKSUM(method_clientterminalattachment_make_scroll, 23560),
    CHECKSUM(method_clientterminalattachment_record_history_sequence, 32881),
    CHECKSUM(method_clientterminalattachment_record_scroll_sequence, 57305),
    CHECKSUM(method_clientterminalattachment_record_subscribe_sequence, 41402),

    CHECKSUM(constructor_clientmediaread_new, 18000),
    CHECKSUM(method_clientmediaread_accept_chunk, 11728),
    CHECKSUM(method_clientmediaread_accept_error, 49315),
    CHECKSUM(method_clientmediaread_disconnect, 34119),
    CHECKSUM(method_clientmediaread_prepare_read, 39730),
    CHECKSUM(method_clientmediaread_record_request, 47757),
    CHECKSUM(method_clientmediaread_status, 17298),

    CHECKSUM(constructor_clientmediaupload_new, 9509),
    CHECKSUM(method_clientmediaupload_accept_ack, 45540),
    CHECKSUM(method_clientmediaupload_accept_error, 4052),
    CHECKSUM(method_clientmediaupload_accept_stored, 12321),
    CHECKSUM(method_clientmediaupload_disconnect, 7845),
    CHECKSUM(method_clientmediaupload_offset, 36745),
    CHECKSUM(method_clientmediaupload_prepare_chunk, 4278),
    CHECKSUM(method_clientmediaupload_prepare_finish, 60193),
    CHECKSUM(method_clientmediaupload_prepare_start, 3641),
    CHECKSUM(method_clientmediaupload_record_request, 18743),
    CHECKSUM(method_clientmediaupload_status, 47672),

    CHECKSUM(constructor_clientregistration_new, 59497),
    CHECKSUM(method_clientregistration_accept_ack, 10745),
    CHECKSUM(method_clientregistration_accept_error, 6515),
    CHECKSUM(method_clientregistration_disconnect, 29088),
    CHECKSUM(method_clientregistration_failure_code, 10253),
    CHECKSUM(method_clientregistration_prepare_activity, 7343),
    CHECKSUM(method_clientregistration_prepare_activity_start, 28525),
    CHECKSUM(method_clientregistration_prepare_push, 41612),
    CHECKSUM(method_clientregistration_record_request, 41674),
    CHECKSUM(method_clientregistration_status, 37369),

    CHECKSUM(constructor_clientchatprojection_new, 53866),
    CHECKSUM(method_clientchatprojection_accept_event, 33775),
    CHECKSUM(method_clientchatprojection_accept_snapshot, 18259),
    CHECKSUM(method_clientchatprojection_current_state, 34390),
    CHECKSUM(method_clientchatprojection_disconnect, 40802),
    CHECKSUM(method_clientchatprojection_history_needs_reload, 7917),
    CHECKSUM(method_clientchatprojection_record_request, 7378),
    CHECKSUM(method_clientchatprojection_reject_request, 15573),
    CHECKSUM(method_clientchatprojection_request_failed, 48754),
    CHECKSUM(method_clientchatprojection_request_page, 26132),
    CHECKSUM(method_clientchatprojection_request_reload, 27416),

    CHECKSUM(constructor_clientchatsubmission_new, 28706),
    CHECKSUM(method_clientchatsubmission_accept_ack, 27880),
    CHECKSUM(method_clientchatsubmission_accept_error, 36312),
    CHECKSUM(method_clientchatsubmission_disconnect, 32235),
    CHECKSUM(method_clientchatsubmission_observe_source, 55457),
    CHECKSUM(method_clientchatsubmission_prepare, 26793),
    CHECKSUM(method_clientchatsubmission_record_request, 46778),
    CHECKSUM(method_clientchatsubmission_reset_after_review, 26110),
    CHECKSUM(method_clientchatsubmission_status, 21488),
    CHECKSUM(method_clientchatsubmission_transport_failed, 1228),

    CHECKSUM(constructor_clientharnesssession_new, 16945),
    CHECKSUM(method_clientharnesssession_accept_error, 61766),
    CHECKSUM(method_clientharnesssession_accept_reply, 45667),
    CHECKSUM(method_clientharnesssession_disconnect, 8690),
    CHECKSUM(method_clientharnesssession_disconnect_chat, 5682),
    CHECKSUM(method_clientharnesssession_is_pending, 61783),
    CHECKSUM(method_clientharnesssession_observe_source, 9998),
    CHECKSUM(method_clientharnesssession_observe_terminal, 9272),
    CHECKSUM(method_clientharnesssession_prepare, 16507),
    CHECKSUM(method_clientharnesssession_prepare_terminal, 41442),
    CHECKSUM(method_clientharnesssession_prepare_terminal_interaction, 21667),
    CHECKSUM(method_clientharnesssession_record_request, 46631),
    CHECKSUM(method_clientharnesssession_review, 61033),
    CHECKSUM(method_clientharnesssession_status, 2716),

    CHECKSUM(constructor_clientharnessswitch_new, 29360),
    CHECKSUM(method_clientharnessswitch_accept_error, 27524),
    CHECKSUM(method_clientharnessswitch_accept_reply, 57036),
    CHECKSUM(method_clientharnessswitch_disconnect, 22),
    CHECKSUM(method_clientharnessswitch_invalidate_source, 10431),
    CHECKSUM(method_clientharnessswitch_make, 25058),
    CHECKSUM(method_clientharnessswitch_prepare, 45016),
    CHECKSUM(method_clientharnessswitch_prepare_discover, 55398),
    CHECKSUM(method_clientharnessswitch_prepare_start, 52955),
    CHECKSUM(method_clientharnessswitch_prepare_status, 10962),
    CHECKSUM(method_clientharnessswitch_record_request, 38388),
    CHECKSUM(method_clientharnessswitch_request_failed, 50361),
    CHECKSUM(method_clientharnessswitch_state, 9383),

    CHECKSUM(constructor_devicechannel_pair_with_manual_code, 43660),
    CHECKSUM(constructor_devicechannel_pair_with_qr_payload, 20486),
    CHECKSUM(constructor_devicechannel_reconnect, 1288),
    CHECKSUM(method_devicechannel_confirm_pairing, 44778),
    CHECKSUM(method_devicechannel_credential, 56982),
    CHECKSUM(method_devicechannel_next_event, 23760),
    CHECKSUM(method_devicechannel_next_outbound, 20261),
    CHECKSUM(method_devicechannel_receive_bytes, 7526),
    CHECKSUM(method_devicechannel_send, 39819),

    CHECKSUM(constructor_deviceidentity_load_or_generate, 7690),
    CHECKSUM(method_deviceidentity_fingerprint, 43482),
    CHECKSUM(method_deviceidentity_public_key, 44484),
};

/// Reports every checksum that differs from its expected value.
static int checksums_match(void) {
    int match = 1;
    for (size_t i = 0; i < sizeof checksums / sizeof checksums[0]; ++i) {
        const unsigned found = checksums[i].checksum();
        if (found != checksums[i].expected) {
            fprintf(stderr, "checksum %s: %u, expected %u\n", checksums[i].name, found,
                    (unsigned)checksums[i].expected);
            match = 0;
        }
    }
    return match;
}

int main(void) {
    CHECK(velmor_core_contract_version() == 30);
    CHECK(checksums_match());

    CallStatus status = {0};
    const uint64_t guard = velmor_core_fn_constructor_clientterminalattachment_new(&status);
    CHECK(guard != 0);

    const CallBuffer subscribe = velmor_core_fn_method_clientterminalattachment_begin_subscribe(
        velmor_core_fn_clone_clientterminalattachment(guard, &status), BUFFER("p"), 7, 24, 80,
        &status);
    CHECK(status.code == VELMOR_CALL_SUCCESS);
    CHECK(HOLDS(subscribe, "\0\0\0\1p"           // pane_id
                           "\0\0\0\0\0\0\0\7"    // epoch
                           "\0\0\0\0\0\0\0\1"    // attachment_id
                           "\0\0\0\x18"          // rows
                           "\0\0\0\x50"          // cols
                           "\0\0\0\0"            // mode
                           "\0\0\0\0\0\0\0\0")); // catalog_snapshot_seq

    velmor_core_fn_method_clientterminalattachment_make_scroll(
        velmor_core_fn_clone_clientterminalattachment(guard, &status), BUFFER("p"), 7, 1, -4097,
        &status);
    CHECK(status.code == VELMOR_CALL_ERROR);
    CHECK(HOLDS(status.error_buf, "\0\0\0\x0D")); // InvalidScroll

    CallStatus freed = {0};
    velmor_core_fn_free_clientterminalattachment(guard, &freed);
    CHECK(freed.code == VELMOR_CALL_SUCCESS);
    return EXIT_SUCCESS;
}
