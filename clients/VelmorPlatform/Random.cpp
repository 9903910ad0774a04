#include "VelmorPlatform/Random.h"

#include <QRandomGenerator>
#include <QUuid>

namespace velmor {

Bytes randomBytes(std::size_t count) {
    std::vector<quint32> words(count / sizeof(quint32) + 1);
    QRandomGenerator::system()->fillRange(words.data(), std::ssize(words));
    const auto* first = reinterpret_cast<const std::uint8_t*>(words.data());
    return {first, first + count};
}

std::string randomUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

} // namespace velmor
