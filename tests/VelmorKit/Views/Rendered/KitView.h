#pragma once

#include "VelmorKit/Views/VelmorKitViewsModule.h"
#include "support/View/RenderedView.h"

#include <QQmlEngine>

namespace velmor::testing {

/// The engines' marks of the build's resources, loaded once.
inline const AgentMarkImages& markImages() {
    static const AgentMarkImages images = loadAgentMarkImages(Bundle(VELMOR_KIT_RESOURCES));
    return images;
}

/// A view of the phone's views module, rendered as the screens show it.
inline RenderedView kitView(std::string_view source, const QVariantMap& required = {},
                            QSizeF size = {}) {
    return RenderedView(source, required, size,
                        [](QQmlEngine& engine) { useKitViewsModule(engine, markImages()); });
}

} // namespace velmor::testing
