#pragma once

#include "VelmorKit/Common/VelmorAssurance.h"
#include "VelmorKit/Onboarding/FirstPaneCard.h"
#include "VelmorKit/Onboarding/SetUpHostModel.h"
#include "VelmorKit/Onboarding/SetupCardViewModel.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

/// What the onboarding views take from their callers, in the shapes that QML reads. The fixed
/// texts and formats are the application's own, looked up in its string table.
namespace velmor::OnboardingChrome {

/// The chip of a step heading: `text` ("3 / 5") and `label` ("Step 3 of 5"); empty without a
/// step. Nothing checks that the step lies within the total.
QVariantMap stepChip(std::optional<long long> step, long long total);

/// "Done" or "Not started", for the row that shows the mark.
QString spokenState(VelmorStepMark::State state);

/// Each row as id, systemImage, title, caption and `label` ("title, caption"), in order.
QVariantList toVariant(const std::vector<VelmorAssurance>& rows);

/// Each row as id, systemImage, title, caption, done and `label` (title, caption and the mark's
/// spoken state).
QVariantList toVariant(const std::vector<FirstPaneCard::Row>& rows);

/// Each row as id, title, factLine, actionTitle and actionLabel (empty without an action), and
/// spokenState.
QVariantList toVariant(const std::vector<SetupCardViewModel::Row>& rows);

/// The set-up screen's texts for its platform: title, caption, platform, platforms (id and
/// label of each), installCommand, installCaption, pairCommand, pairIsCommand, pairCaption,
/// scanTitle, installLabel, pairLabel, leading (the close button), stepChip and assurances.
QVariantMap toVariant(const SetUpHostModel& model);

} // namespace velmor::OnboardingChrome
