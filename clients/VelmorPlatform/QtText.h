#pragma once

#include <QString>

#include <string_view>

namespace velmor {

/// UTF-8 text as Qt takes it. Text is `std::string` everywhere else; this is the one way across.
inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace velmor
