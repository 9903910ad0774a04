#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace velmor::testing {

/// The bytes of every QR code that a scanner finds in the picture, as a camera would read them.
std::vector<std::string> readQRCodes(const QImage& picture);

} // namespace velmor::testing
