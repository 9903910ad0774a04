#include "VelmorKit/Link/Relay/WANTrickle.h"

namespace velmor {
namespace {

constexpr std::size_t longestMid = 256;
constexpr std::size_t longestCandidate = 4096;
constexpr std::size_t mostCandidates = 64;
constexpr std::size_t mostCandidateBytes = 65'536;

} // namespace

WANResult<> WANTrickleCandidate::validate() const {
    if (sdpMid && sdpMid->size() > longestMid)
        return wanFailure(WANDirectError::transport);
    if (candidate &&
        (!candidate->starts_with("candidate:") || candidate->size() > longestCandidate))
        return wanFailure(WANDirectError::transport);
    return {};
}

WANResult<> WANTrickleBudget::accept(const WANTrickleCandidate& candidate) {
    if (ended_ || !candidate.validate())
        return wanFailure(WANDirectError::transport);
    if (candidate.isEndMarker()) {
        ended_ = true;
        return {};
    }

    const std::size_t size = candidate.candidate->size();
    if (count_ == mostCandidates || bytes_ + size > mostCandidateBytes)
        return wanFailure(WANDirectError::transport);
    ++count_;
    bytes_ += size;
    return {};
}

bool WANTrickleMailbox::yield(WANTrickleCandidate candidate) {
    if (cancelled_ || !budget_.accept(candidate))
        return false;
    values_.push_back(std::move(candidate));
    return true;
}

std::optional<WANTrickleCandidate> WANTrickleMailbox::next() {
    if (values_.empty())
        return std::nullopt;
    WANTrickleCandidate oldest = std::move(values_.front());
    values_.pop_front();
    return oldest;
}

void WANTrickleMailbox::cancel() {
    cancelled_ = true;
    values_.clear();
}

} // namespace velmor
