#include "VelmorMac/Views/MacPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velmor {

void copyToPasteboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

} // namespace velmor
