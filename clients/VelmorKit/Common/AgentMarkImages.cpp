#include "VelmorKit/Common/AgentMarkImages.h"

#include "DuviduDesign/PaletteSingleton.h"

#include <QImageReader>
#include <QQmlEngine>
#include <QQuickImageProvider>

#include <algorithm>

namespace velmor {
namespace {

constexpr auto providerName = "marks";

QString nameOf(AgentMarkAsset asset) {
    const std::string_view name = agentMarkAssetNames[static_cast<std::size_t>(asset)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

/// Hands the decoded images to the views, scaled to the size that each asks for.
class MarkImageProvider : public QQuickImageProvider {
public:
    explicit MarkImageProvider(const AgentMarkImages& images)
        : QQuickImageProvider(QQuickImageProvider::Image), images_(images) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
        const auto asset = agentMarkAsset(id.toStdString());
        const auto found = asset ? images_.find(*asset) : images_.end();
        if (found == images_.end())
            return {};
        *size = found->second.size();
        if (!requested.isValid() || requested.isEmpty())
            return found->second;
        return found->second.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

private:
    const AgentMarkImages& images_;
};

} // namespace

std::optional<AgentMarkAsset> agentMarkAsset(std::string_view rawValue) {
    const auto found = std::ranges::find(agentMarkAssetNames, rawValue);
    if (found == agentMarkAssetNames.end())
        return std::nullopt;
    return static_cast<AgentMarkAsset>(found - agentMarkAssetNames.begin());
}

AgentMarkImages loadAgentMarkImages(const Bundle& resources) {
    AgentMarkImages images;
    for (std::size_t index = 0; index < agentMarkAssetNames.size(); ++index) {
        const auto path = resources.resourcePath(agentMarkAssetNames[index], "png");
        if (!path)
            continue;
        QImageReader reader(QString::fromStdString(*path));
        QImage image = reader.read();
        if (!image.isNull())
            images.emplace(static_cast<AgentMarkAsset>(index), std::move(image));
    }
    return images;
}

const AgentMarkImages& agentMarkImages() {
    static const AgentMarkImages images = [] {
        const auto& resources = Bundle::module();
        return resources ? loadAgentMarkImages(*resources) : AgentMarkImages();
    }();
    return images;
}

void useEngineMarks(QQmlEngine& engine, const AgentMarkImages& images) {
    engine.addImageProvider(QString::fromLatin1(providerName), new MarkImageProvider(images));
}

QVariantMap engineMarkLook(EngineMark mark, const AgentMarkImages& images) {
    QString source;
    if (const auto asset = mark.asset(); asset && images.contains(*asset))
        source = QStringLiteral("image://%1/%2").arg(QLatin1String(providerName), nameOf(*asset));
    const std::string_view name = mark.accessibilityName();
    return {
        {QStringLiteral("source"), source},
        {QStringLiteral("color"), toQColor(mark.color().resolved())},
        {QStringLiteral("increasedContrastColor"), toQColor(mark.color().resolved(true))},
        {QStringLiteral("accessibleName"),
         QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))},
    };
}

} // namespace velmor
