#include "VelmorMac/App/Launch/MacAppIdentity.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace velmor::MacAppIdentity {
namespace {

/// Bounds on what is read of an executable's headers, far above what a linker writes.
constexpr std::size_t mostProgramHeaders = 256;
constexpr std::size_t mostNoteBytes = 64 * 1024;

template <class Value>
bool readAt(std::ifstream& file, std::uint64_t offset, Value& value) {
    file.seekg(std::streamoff(offset));
    return bool(file.read(reinterpret_cast<char*>(&value), sizeof value));
}

std::string hex(const unsigned char* bytes, std::size_t count) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t index = 0; index < count; ++index)
        text += {digits[bytes[index] >> 4], digits[bytes[index] & 0xf]};
    return text;
}

/// The build id that the linker wrote into a 64-bit ELF executable: a hash of its code, made when
/// it was linked, as a signature's code-directory hash is.
std::optional<std::string> buildId(const std::string& executable) {
    std::ifstream file(executable, std::ios::binary);
    Elf64_Ehdr header{};
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phnum > mostProgramHeaders)
        return std::nullopt;
    for (std::size_t index = 0; index < header.e_phnum; ++index) {
        Elf64_Phdr segment{};
        if (!readAt(file, header.e_phoff + index * sizeof segment, segment))
            return std::nullopt;
        if (segment.p_type != PT_NOTE || segment.p_filesz > mostNoteBytes)
            continue;
        std::vector<unsigned char> notes(segment.p_filesz);
        file.seekg(std::streamoff(segment.p_offset));
        if (!file.read(reinterpret_cast<char*>(notes.data()), std::streamsize(notes.size())))
            return std::nullopt;
        const auto padded = [](std::uint64_t size) { return (size + 3) & ~std::uint64_t(3); };
        for (std::size_t at = 0; at + sizeof(Elf64_Nhdr) <= notes.size();) {
            Elf64_Nhdr note{};
            std::memcpy(&note, notes.data() + at, sizeof note);
            const std::size_t name = at + sizeof note;
            const std::size_t description = name + padded(note.n_namesz);
            if (description + note.n_descsz > notes.size())
                break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == sizeof ELF_NOTE_GNU &&
                std::memcmp(notes.data() + name, ELF_NOTE_GNU, sizeof ELF_NOTE_GNU) == 0 &&
                note.n_descsz > 0)
                return hex(notes.data() + description, note.n_descsz);
            at = description + padded(note.n_descsz);
        }
    }
    return std::nullopt;
}

} // namespace

std::string identity(const std::string& shortVersion,
                     const std::optional<std::string>& appExecutable,
                     const std::string& bundledDaemonExecutable) {
    std::string identity = shortVersion;
    const auto append = [&](const std::optional<std::string>& hash) {
        if (hash)
            identity += '+' + *hash;
    };
    if (appExecutable)
        append(cdHash(*appExecutable));
    append(cdHash(bundledDaemonExecutable));
    return identity;
}

std::optional<std::string> cdHash(const std::string& executable) {
    return buildId(executable);
}

} // namespace velmor::MacAppIdentity
