#pragma once

#include "VelmorMac/App/Coordinator/MacRootCoordinator.h"
#include "support/LogCapture.h"
#include "support/MacDoubles.h"

#include <gtest/gtest.h>

namespace velmor::testing {

using Reply = LocalControlResult;

/// A coordinator in a supported location, over doubles whose requests the test answers.
struct Coordinator : ::testing::Test, MacServices {
    MacRootCoordinator make(std::string bundlePath) {
        return MacRootCoordinator(scheduler,
                                  {.client = client,
                                   .appService = appService,
                                   .updateModel = updateModel,
                                   .defaults = defaults,
                                   .bundlePath = std::move(bundlePath),
                                   .homebrewPresent = [] { return true; },
                                   .openSystemLoginItemsSettings = [this] { ++openings; },
                                   .terminate = [this] { ++terminations; },
                                   .startAppUpdater = [this] { updaterStarted = true; }});
    }

    void answer(Reply reply) {
        scheduler.runUntilIdle();
        client.answer(std::move(reply));
        scheduler.runUntilIdle();
    }

    std::string firstStep() {
        return std::get<MacSetupModel::Screen::Setup>(app.setupScreen()).steps.at(0).detail;
    }

    LogCapture log;
    ScriptedControlClient client;
    int openings = 0;
    int terminations = 0;
    MacRootCoordinator app = make("/Applications/Velmor.app");
};

} // namespace velmor::testing
