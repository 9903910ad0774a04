#include "VelmorKit/Mac/Service/MacAppService.h"

#include "VelmorPlatform/CompleteLater.h"

#include <fmt/core.h>

namespace velmor {
namespace {

constexpr std::string_view everEnabledKey = "mac.daemonService.everEnabled";
constexpr std::string_view everRegisteredKey = "mac.mainApp.everRegistered";

constexpr const char* errorDomain = "registration";
enum ErrorCodes { otherServiceCode = 1, unregisterFailedCode, leftUnregisteredCode };

std::string messageOf(const SystemError& error) {
    return error.description;
}

std::string messageOf(const std::error_code& error) {
    return error.message();
}

std::string messageOf(const auto& error) {
    return error.message;
}

/// Any kind of result, with its error as the text to show.
std::expected<void, std::string> described(const auto& result) {
    if (result)
        return {};
    return std::unexpected(messageOf(result.error()));
}

} // namespace

SystemError
MacAppService::RegistrationError::otherServiceInstalled(const OtherServiceConflict& conflict) {
    return {errorDomain, otherServiceCode,
            "another velmord is already installed — " + conflict.removalCommand};
}

SystemError
MacAppService::RegistrationError::recoveryUnregisterFailed(const SystemError& originalError,
                                                           const SystemError& unregisterError) {
    return {errorDomain, unregisterFailedCode,
            fmt::format("{} — and removing the stuck login item also failed: {}",
                        originalError.description, unregisterError.description)};
}

SystemError
MacAppService::RegistrationError::recoveryLeftUnregistered(const SystemError& originalError,
                                                           const SystemError& retryError) {
    return {errorDomain, leftUnregisteredCode,
            fmt::format("Velmor removed a stuck login item but could not register a new one — "
                        "it is now off ({}). Original failure: {}",
                        retryError.description, originalError.description)};
}

MacAppService::MacAppService(Scheduler& scheduler, Dependencies dependencies)
    : scheduler_(scheduler), system_(std::move(dependencies)),
      cliLink_(system_.home, system_.bundledDaemonExecutable) {}

bool MacAppService::daemonServiceEverEnabled() const {
    return system_.defaults.boolean(everEnabledKey).value_or(false);
}

bool MacAppService::mainAppEverRegistered() const {
    return system_.defaults.boolean(everRegisteredKey).value_or(false);
}

void MacAppService::registerBundledDaemonAsLoginService(Completion<SystemResult<>> done) {
    if (const auto clear = checkForOtherService(); !clear)
        return completeLater(scheduler_, std::move(done), clear);
    const SystemResult<> first = registerDaemonService();
    if (first || daemonServiceStatus() != LoginItemStatus::enabled)
        return completeLater(scheduler_, std::move(done), first);

    if (const auto removed = system_.daemonService.unregister(); !removed) {
        return completeLater(scheduler_, std::move(done),
                             std::unexpected(RegistrationError::recoveryUnregisterFailed(
                                 first.error(), removed.error())));
    }
    system_.daemonService.waitUntilUnregistered(
        scheduler_, recoveryWait_, MacLoginService::unregisterAttempts,
        MacLoginService::unregisterPollInterval, [this, first, done = std::move(done)] {
            const SystemResult<> retry = registerDaemonService();
            done(retry ? retry
                       : std::unexpected(RegistrationError::recoveryLeftUnregistered(
                             first.error(), retry.error())));
        });
}

SystemResult<> MacAppService::registerOnly() {
    const SystemResult<> clear = checkForOtherService();
    return clear ? registerDaemonService() : clear;
}

SystemResult<> MacAppService::ensureDaemonServiceRunningIfRegistered() {
    if (daemonServiceStatus() != LoginItemStatus::enabled)
        return {};
    const SystemResult<> kicked = system_.daemonService.ensureRunning();
    if (!kicked && MacBundledDaemonLoginServiceError::isJobNotLoaded(kicked.error()))
        return registerOnly();
    return kicked;
}

SystemResult<> MacAppService::registerMainAppOnFirstRunOnly() {
    if (mainAppEverRegistered())
        return {};
    const SystemResult<> registered = system_.mainAppService.register_();
    if (registered)
        system_.defaults.set(everRegisteredKey, true);
    return registered;
}

void MacAppService::refreshDaemonServiceEverEnabledMarker() {
    if (daemonServiceStatus() == LoginItemStatus::enabled)
        system_.defaults.set(everEnabledKey, true);
}

void MacAppService::remove(Completion<RemovalOutcome> done) {
    continueRemoval({}, std::move(done));
}

void MacAppService::removeLeavingHooks(Completion<RemovalOutcome> done) {
    continueRemoval({.skipped = {RemovalStep::hooks}}, std::move(done));
}

SystemResult<> MacAppService::checkForOtherService() const {
    if (const auto conflict = system_.otherServiceDetector())
        return std::unexpected(RegistrationError::otherServiceInstalled(*conflict));
    return {};
}

SystemResult<> MacAppService::registerDaemonService() {
    const SystemResult<> registered = system_.daemonService.register_();
    if (registered)
        refreshDaemonServiceEverEnabledMarker();
    return registered;
}

void MacAppService::continueRemoval(RemovalOutcome outcome, Completion<RemovalOutcome> done) {
    const std::optional<RemovalStep> next = outcome.nextStep();
    if (!next)
        return done(std::move(outcome));
    const RemovalStep step = *next;
    runRemovalStep(step, lifetime_.guard([this, step, outcome, done](StepResult result) mutable {
        if (result)
            outcome.completed.push_back(step);
        else
            outcome.failure = RemovalFailure{step, result.error()};
        continueRemoval(std::move(outcome), std::move(done));
    }));
}

void MacAppService::runRemovalStep(RemovalStep step, Completion<StepResult> done) {
    const auto report = [done](const auto& result) { done(described(result)); };
    switch (step) {
    case RemovalStep::hooks:
        return system_.hooksRemover.removeHooks(report);
    case RemovalStep::loginItem:
        return report(system_.mainAppService.unregister());
    case RemovalStep::daemonService:
        return report(system_.daemonService.unregister());
    case RemovalStep::daemonUninstall:
        return system_.runBundledDaemonUninstall(report);
    case RemovalStep::cliLink:
        return report(cliLink_.remove());
    case RemovalStep::clearDefaults:
        system_.defaults.removeAll();
        return done({});
    }
}

} // namespace velmor
