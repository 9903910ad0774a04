// refuse_tcp_option OPTION COMMAND [ARGUMENT...]
// Runs a command with one TCP socket option refused as a kernel that doesn't know it refuses it:
// setsockopt at the TCP level with that option fails with ENOPROTOOPT, in the command and in all
// that it starts, while every other call goes through. The sandbox runs its command so when asked,
// to show what a connection does on such a kernel.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t architecture = AUDIT_ARCH_AARCH64;
#else
#error "the filter knows no system call numbers for this architecture"
#endif

static_assert(std::endian::native == std::endian::little, "the filter reads arguments' low halves");

/// Where the low half of a system call's argument lies, on a little-endian machine. The kernel
/// takes the level and the option as ints, so the high half counts for nothing.
constexpr std::uint32_t argument(int index) {
    return offsetof(seccomp_data, args) + index * sizeof(std::uint64_t);
}

} // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long option = argc > 2 ? std::strtoul(argv[1], &end, 10) : 0;
    if (argc < 3 || end == argv[1] || *end != '\0' || option > INT_MAX) {
        std::fprintf(stderr, "usage: %s OPTION COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setsockopt, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(1)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_TCP, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(2)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(option), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOPROTOOPT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{.len = sizeof filter / sizeof filter[0], .filter = filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::fprintf(stderr, "%s: no filter: %s\n", argv[0], std::strerror(errno));
        return 1;
    }
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[2], std::strerror(errno));
    return 127;
}
