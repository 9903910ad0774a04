// Drives one terminal attachment through the C header alone.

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

int main(void) {
    CHECK(velmor_core_contract_version() == 30);
    CHECK(velmor_core_checksum_func_decode_frame() == 5995);
    CHECK(velmor_core_checksum_constructor_clientterminalattachment_new() == 51334);
    CHECK(velmor_core_checksum_method_clientterminalattachment_begin_subscribe() == 18195);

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
