#include "VelmorKit/Link/LinkDiag.h"

#include "VelmorKit/Common/VelmorTrace.h"
#include "VelmorPlatform/FileDescriptor.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Log.h"

#include <QStandardPaths>
#include <fmt/core.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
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
constexpr Logger trail("host-link");

std::atomic<bool> toStandardError = false;
std::atomic<bool> toFile = false;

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
    Writer(std::string path, std::size_t mostBytes)
        : path_(std::move(path)), mostBytes_(mostBytes) {}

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
            std::string batch;
            for (const std::string& line : lines)
                batch += line;
            write(batch);
            if (size_ > mostBytes_)
                keepNewerHalf();
        }
    }

    /// Waits for lines. Gives none only when it is time to stop.
    std::vector<std::string> takeLines(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, stop, [this] { return !waiting_.empty(); });
        return std::exchange(waiting_, {});
    }

    /// Appends whole lines. What doesn't fit on the disk is cut off again, back to the last whole
    /// line, so that the file holds whole lines.
    void write(std::string_view lines) {
        if (!openFile())
            return;
        const ssize_t written =
            TEMP_FAILURE_RETRY(::write(file_.get(), lines.data(), lines.size()));
        if (written <= 0)
            return;
        if (std::size_t(written) < lines.size()) {
            const std::size_t whole = lines.substr(0, std::size_t(written)).rfind('\n') + 1;
            std::ignore = ::ftruncate(file_.get(), off_t(size_ + whole));
            size_ += whole;
            return;
        }
        size_ += std::size_t(written);
    }

    /// Keeps the file open from one batch to the next, and opens it again when the user has moved
    /// or deleted it, which costs a look at the folder instead of an open and a close per line.
    /// It is opened for reading too, to take its newer half from it. Only a plain file of that
    /// name is written: not what a link put there points to, nor a pipe that could stall the
    /// writer.
    bool openFile() {
        struct stat named {};
        struct stat opened {};
        if (file_ && ::lstat(path_.c_str(), &named) == 0 && ::fstat(file_.get(), &opened) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            return true;
        file_ = FileDescriptor(
            ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                   0600));
        if (!file_ || ::fstat(file_.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
            file_ = FileDescriptor();
            return false;
        }
        size_ = std::size_t(opened.st_size);
        return true;
    }

    /// Replaces the file by the newer half of its lines.
    void keepNewerHalf() {
        const std::size_t kept = mostBytes_ / 2;
        std::string newer(kept, '\0');
        const ssize_t read =
            TEMP_FAILURE_RETRY(::pread(file_.get(), newer.data(), kept, off_t(size_ - kept)));
        file_ = FileDescriptor();
        if (read <= 0)
            return;
        newer.resize(std::size_t(read));
        const std::size_t firstWhole = newer.find('\n');
        newer.erase(0, firstWhole == newer.npos ? newer.size() : firstWhole + 1);
        std::ignore = Files::writeAtomically(path_, newer);
    }

    const std::string path_;
    const std::size_t mostBytes_;
    bool didTruncateThisLaunch_ = false;
    /// Touched by the writing thread only.
    FileDescriptor file_;
    std::size_t size_ = 0;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::vector<std::string> waiting_;
    std::jthread thread_{[this](const std::stop_token& stop) { run(stop); }};
};

LinkDiagFile::LinkDiagFile(std::string path, std::size_t mostBytes)
    : writer_(std::make_unique<Writer>(std::move(path), mostBytes)) {}

LinkDiagFile::~LinkDiagFile() = default;

void LinkDiagFile::append(std::string_view message) {
    writer_->append(message);
}

void LinkDiag::setOutputs(Outputs outputs) {
    toStandardError = outputs.standardError;
    toFile = outputs.file;
}

bool LinkDiag::hasOutputs() {
    return toStandardError || toFile || logsDebug();
}

namespace {

void writeToOutputs(std::string_view message) {
    if (!toStandardError && !toFile)
        return;
    // Names that anyone on the network may advertise reach these lines, which a terminal shows.
    const std::string shown = withoutControls(message);
    if (toStandardError) {
        const std::string line = fmt::format("[host-link] {}\n", shown);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    if (toFile) {
        // Made at the first line that is to reach it, so that a quiet process never touches it.
        static const std::unique_ptr<LinkDiagFile> file = fileInDocuments();
        if (file)
            file->append(shown);
    }
}

} // namespace

void LinkDiag::log(std::string_view message) {
    trail.debug("{}", message);
    writeToOutputs(message);
}

void LinkDiag::warn(std::string_view message) {
    trail.warning("{}", message);
    writeToOutputs(message);
}

} // namespace velmor
