#pragma once

#include "base/bytes.h"

#include <memory>

struct evp_md_ctx_st;

namespace velmor::core::ffi {

/// The SHA-256 of a file that passes by in pieces. Throws only when memory runs out.
class RunningDigest {
public:
    RunningDigest();

    void update(ByteSpan bytes);

    /// The digest of all bytes so far.
    Bytes value() const;

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
};

} // namespace velmor::core::ffi
