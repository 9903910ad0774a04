#include "VelmorMac/Views/MacMenuBarIcon/MacMenuBarStatusImage.h"

#include <QPainter>

namespace velmor::MacMenuBarStatusImage {

QImage render(const std::vector<MacMenuBarIconModel::Ring>& rings,
              MacMenuBarIconModel::Badge badge) {
    const int pixels = int(MacMenuBarIconView::side) * scale;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        MacMenuBarIconView{rings, badge}.paint(painter);
    }
    return image;
}

} // namespace velmor::MacMenuBarStatusImage
