#include "VelmorKit/Common/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velmor {
namespace {

class SystemClipboard final : public Pasteboard {
public:
    void setString(const std::string& text) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromStdString(text));
    }
};

} // namespace

Pasteboard& systemPasteboard() {
    static SystemClipboard clipboard;
    return clipboard;
}

void copyToPasteboard(const std::string& text) {
    systemPasteboard().setString(text);
}

} // namespace velmor
