#include "VelmorKit/Link/LinkDiag.h"

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Files.h"

#include <QStandardPaths>
#include <fmt/core.h>

#include <fcntl.h>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace velmor {
namespace {

constexpr std::string_view fileName = "hostlink-diagnostics.log";
constexpr std::size_t mostWaitingLines = 4096;

/// As in "2027-01-15 08:00:00.250", in local time.
std::string timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       now.tv_nsec / 1'000'000);
}

std::unique_ptr<LinkDiagFile> fileInDocuments() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        return nullptr;
    return std::make_unique<LinkDiagFile>(Files::join(folder.toStdString(), fileName));
}

} // namespace

class LinkDiagFile::Writer {
public:
    explicit Writer(std::string path) : path_(std::move(path)) {}

    void append(std::string_view message) {
        const std::scoped_lock lock(mutex_);
        if (waiting_.size() >= mostWaitingLines)
            return;
        waiting_.push_back(
            fmt::format("{} +{}ms {}\n", timestamp(), VelmorTrace::elapsedMilliseconds(), message));
        wake_.notify_one();
    }

private:
    void run(const std::stop_token& stop) {
        while (true) {
            const std::vector<std::string> lines = takeLines(stop);
            if (lines.empty())
                return;
            if (!std::exchange(didTruncateThisLaunch_, true))
                std::ignore = Files::remove(path_);
            for (const std::string& line : lines)
                write(line);
        }
    }

    /// Waits for lines. Gives none only when it is time to stop.
    std::vector<std::string> takeLines(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, stop, [this] { return !waiting_.empty(); });
        return std::exchange(waiting_, {});
    }

    /// The file is opened for each line, so that the user may move or delete it at any time. A
    /// line that doesn't fit on the disk is cut off again, so that the file holds whole lines.
    void write(std::string_view line) const {
        const FileDescriptor file(
            ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
        if (!file)
            return;
        const ssize_t written = TEMP_FAILURE_RETRY(::write(file.get(), line.data(), line.size()));
        if (written > 0 && std::size_t(written) < line.size()) {
            const off_t end = ::lseek(file.get(), 0, SEEK_CUR);
            std::ignore = ::ftruncate(file.get(), end - written);
        }
    }

    const std::string path_;
    bool didTruncateThisLaunch_ = false;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::vector<std::string> waiting_;
    std::jthread thread_{[this](const std::stop_token& stop) { run(stop); }};
};

LinkDiagFile::LinkDiagFile(std::string path) : writer_(std::make_unique<Writer>(std::move(path))) {}

LinkDiagFile::~LinkDiagFile() = default;

void LinkDiagFile::append(std::string_view message) {
    writer_->append(message);
}

void LinkDiag::log(std::string_view message) {
    const std::string line = fmt::format("[host-link] {}\n", message);
    std::fwrite(line.data(), 1, line.size(), stderr);

    static const std::unique_ptr<LinkDiagFile> file = fileInDocuments();
    if (file)
        file->append(message);
}

} // namespace velmor
