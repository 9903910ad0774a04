#include "VelmorKit/Chat/VelmorFilesSheet.h"

namespace velmor::VelmorFilesSheet {
namespace {

void separate(std::string& text) {
    if (!text.empty() && !text.ends_with(' '))
        text += ' ';
}

} // namespace

std::string draft(std::string_view text, std::span<const std::string> insertingAtFiles) {
    std::string result(text);
    for (const std::string& path : insertingAtFiles) {
        if (path.empty())
            continue;
        separate(result);
        result += '@';
        result += path;
        result += ' ';
    }
    return result;
}

std::string appending(std::string_view token, std::string_view to) {
    std::string result(to);
    separate(result);
    result += token;
    result += ' ';
    return result;
}

} // namespace velmor::VelmorFilesSheet
