#pragma once

#include <QImage>

namespace velmor {

/// Blurs a premultiplied ARGB image in place, close to a Gaussian of that standard deviation in
/// pixels, by three box blurs each way. Outside the image counts as transparent.
void blur(QImage& image, double sigma);

} // namespace velmor
