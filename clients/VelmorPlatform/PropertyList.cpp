#include "VelmorPlatform/PropertyList.h"

#include "VelmorPlatform/Files.h"

#include <QXmlStreamReader>

namespace velmor {
namespace {

/// Far more than the lists of a bundle or a launch agent take.
constexpr std::size_t mostListBytes = 1 << 20;

bool enter(QXmlStreamReader& reader, QStringView element) {
    return reader.readNextStartElement() && reader.name() == element;
}

std::vector<std::string> readStrings(QXmlStreamReader& reader) {
    std::vector<std::string> strings;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"string")
            strings.push_back(reader.readElementText().toStdString());
        else
            reader.skipCurrentElement();
    }
    return strings;
}

} // namespace

std::optional<PropertyList> PropertyList::read(const std::string& path) {
    const auto content = Files::read(path, mostListBytes);
    if (!content)
        return std::nullopt;
    QXmlStreamReader reader(QByteArray::fromStdString(*content));
    if (!enter(reader, u"plist") || !enter(reader, u"dict"))
        return std::nullopt;

    PropertyList list;
    while (enter(reader, u"key")) {
        const std::string key = reader.readElementText().toStdString();
        if (!reader.readNextStartElement())
            return std::nullopt;
        if (reader.name() == u"string")
            list.strings_[key] = reader.readElementText().toStdString();
        else if (reader.name() == u"array")
            list.lists_[key] = readStrings(reader);
        else
            reader.skipCurrentElement();
    }
    return reader.isEndElement() && !reader.hasError() ? std::optional(list) : std::nullopt;
}

std::optional<std::string> PropertyList::string(std::string_view key) const {
    const auto found = strings_.find(key);
    return found == strings_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::string> PropertyList::strings(std::string_view key) const {
    const auto found = lists_.find(key);
    return found == lists_.end() ? std::vector<std::string>() : found->second;
}

} // namespace velmor
