#include "VelmorMac/App/Service/MacHooksRemoverLive.h"

#include <algorithm>

namespace velmor {
namespace {

using Result = MacHooksRemover::Result;

Result failure(const LocalControlResult& reply) {
    return std::unexpected(MacHooksRemovalError{reply.failureText()});
}

bool hasHooks(const HookProfile& profile) {
    return profile.state == HookInstallState::installed ||
           profile.state == HookInstallState::outdated;
}

void uninstall(LocalControlClient& client, const std::vector<HookProfile>& profiles,
               Completion<Result> done) {
    const auto next = std::ranges::find_if(profiles, hasHooks);
    if (next == profiles.end())
        return done({});
    client.send(LocalRequestBody::UninstallHooks{next->engine, next->profilePath},
                [&client, rest = std::vector(next + 1, profiles.end()),
                 done = std::move(done)](const LocalControlResult& reply) {
                    if (!holds<LocalControlResult::Outcome>(reply))
                        return done(failure(reply));
                    uninstall(client, rest, done);
                });
}

} // namespace

void MacHooksRemoverLive::removeHooks(Completion<Result> done) {
    client_.send(LocalRequestBody::Status{}, [&client = client_, done = std::move(done)](
                                                 const LocalControlResult& reply) {
        const auto* status = std::get_if<LocalControlResult::Status>(&reply);
        if (!status)
            return done(failure(reply));
        uninstall(client, status->snapshot.hooks.value_or(HookStatus()).profiles, done);
    });
}

} // namespace velmor
