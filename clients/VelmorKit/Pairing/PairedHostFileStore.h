#pragma once

#include "VelmorKit/Common/HostPictureCache.h"
#include "VelmorKit/Common/PairedHost.h"
#include "VelmorKit/Common/PairedHostnameProjection.h"
#include "VelmorPlatform/FileDescriptor.h"

#include <mutex>

namespace velmor {

/// The phone's paired hosts in "paired-hosts.json", its first-run markers, and one picture a host,
/// all in one folder. It holds no cache: every call goes to the files. Every load and save also
/// brings the hostname projection up to date. Safe on any thread, and beside other stores on the
/// same folder, in this process or another: a save or an update holds off the others' while it
/// runs.
class PairedHostFileStore final : public PairedHostStoring {
public:
    static constexpr std::string_view hostsFileName = "paired-hosts.json";
    static constexpr std::string_view completionFileName = "pairing-completed";

    /// "Velmor" in the user's data folder.
    static std::string defaultDirectory();

    /// Touches no file. The folder is made by the first write.
    PairedHostFileStore(std::optional<std::string> directory, PairedHostnameProjection projection);

    const std::string& directory() const { return directory_; }

    SystemResult<std::vector<PairedHost>> load() override;
    SystemResult<> save(const std::vector<PairedHost>& hosts) override;
    SystemResult<std::vector<PairedHost>> update(const Change& change,
                                                 const SetAside& setAside = {}) override;
    SystemResult<bool> hasCompletedPairing() override;
    SystemResult<> markPairingCompleted() override;
    SystemResult<bool> hasMarker(PairedHostMarker marker) override;
    SystemResult<> setMarker(PairedHostMarker marker) override;
    std::optional<Bytes> picture(std::string_view hostId) const override;
    bool storePicture(ByteSpan png, ByteSpan sha256, std::string_view hostId) override;

    /// The records of the file, for a list that is being saved.
    static std::string encode(const std::vector<PairedHost>& hosts);
    /// Fails for the whole list when one record is wrong.
    static std::optional<std::vector<PairedHost>> decode(std::string_view text);

private:
    /// Called with the lock held.
    SystemResult<std::vector<PairedHost>> readHosts() const;
    /// Called with the lock held; gives the folder's lock, which holds off the other stores.
    SystemResult<FileDescriptor> lockFolder() const;
    /// Called with both locks held.
    SystemResult<> writeHosts(const std::vector<PairedHost>& hosts);
    SystemResult<> setMarkerFile(std::string_view name);
    SystemResult<bool> isMarkerSet(std::string_view name);
    void republishProjection(const std::vector<PairedHost>& hosts);

    const std::string directory_;
    const std::string filePath_;
    const std::string completionPath_;
    const PairedHostnameProjection projection_;
    HostPictureCache pictureCache_;
    std::mutex lock_;
};

} // namespace velmor
