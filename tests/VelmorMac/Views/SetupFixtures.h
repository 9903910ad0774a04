#pragma once

#include "VelmorKit/Mac/Service/MacSetupModel.h"

namespace velmor::testing {

/// A Mac whose service runs from Applications and answers.
inline MacSetupModel::Inputs reachableService(MacSetupModel::TamloPresence tamlo,
                                              bool homebrew = true) {
    return {.isInApplicationsFolder = true,
            .serviceEnabled = true,
            .daemonReachable = true,
            .tamloPresence = tamlo,
            .homebrewPresent = homebrew};
}

} // namespace velmor::testing
