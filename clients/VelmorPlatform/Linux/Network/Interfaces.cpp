#include "VelmorPlatform/Linux/Network/Interfaces.h"

#include "VelmorPlatform/Log.h"

#include <QSocketNotifier>

#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace velmor {
namespace {

constexpr Logger logger("network");

constexpr unsigned changeGroups =
    RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;

/// Cellular modems that carry bare IP packets have no link-layer header.
#ifndef ARPHRD_RAWIP
constexpr unsigned short ARPHRD_RAWIP = 519;
#endif

FileDescriptor openNetlink(unsigned groups) {
    FileDescriptor socket(
        ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    const sockaddr_nl address{.nl_family = AF_NETLINK, .nl_groups = groups};
    if (socket &&
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return socket;
}

bool sysfsHas(const std::string& name, const char* entry) {
    struct stat status {};
    return ::stat(("/sys/class/net/" + name + "/" + entry).c_str(), &status) == 0;
}

bool sysfsDeviceTypeIs(const std::string& name, std::string_view type) {
    std::ifstream events("/sys/class/net/" + name + "/uevent");
    for (std::string line; std::getline(events, line);) {
        if (line == "DEVTYPE=" + std::string(type))
            return true;
    }
    return false;
}

Interface::Kind kindOf(const std::string& name, unsigned short hardware, unsigned flags) {
    if (flags & IFF_LOOPBACK)
        return Interface::Kind::loopback;
    if (hardware == ARPHRD_RAWIP || sysfsDeviceTypeIs(name, "wwan"))
        return Interface::Kind::cellular;
    if (hardware != ARPHRD_ETHER)
        return Interface::Kind::other;
    if (sysfsHas(name, "wireless") || sysfsHas(name, "phy80211"))
        return Interface::Kind::wiFi;
    return Interface::Kind::wiredEthernet;
}

/// Sends one dump request and hands each answer to `visit`. False when the kernel didn't answer.
template <class Visit>
bool dump(int socket, std::uint16_t type, Visit visit) {
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{
        .header = {.nlmsg_len = sizeof request,
                   .nlmsg_type = type,
                   .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP,
                   .nlmsg_seq = type},
        .body = {.rtgen_family = AF_UNSPEC},
    };
    if (TEMP_FAILURE_RETRY(::send(socket, &request, sizeof request, 0)) < 0)
        return false;

    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        pollfd waiting{.fd = socket, .events = POLLIN};
        if (TEMP_FAILURE_RETRY(::poll(&waiting, 1, 1000)) <= 0)
            return false;
        const ssize_t count = TEMP_FAILURE_RETRY(::recv(socket, buffer, sizeof buffer, 0));
        if (count < 0)
            return false;
        auto length = static_cast<unsigned>(count);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR)
                return false;
            visit(*header);
        }
    }
}

void addLink(std::vector<Interface>& interfaces, const nlmsghdr& header) {
    const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
    Interface interface { .index = link->ifi_index };
    int length = IFLA_PAYLOAD(&header);
    for (const rtattr* attribute = IFLA_RTA(link); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == IFLA_IFNAME)
            interface.name = static_cast<const char*>(RTA_DATA(attribute));
    }
    interface.kind = kindOf(interface.name, link->ifi_type, link->ifi_flags);
    interface.isRunning = (link->ifi_flags & IFF_UP) && (link->ifi_flags & IFF_RUNNING);
    interfaces.push_back(std::move(interface));
}

void addAddress(std::vector<Interface>& interfaces, const nlmsghdr& header) {
    const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(&header));
    const auto interface =
        std::ranges::find(interfaces, static_cast<int>(message->ifa_index), &Interface::index);
    if (interface == interfaces.end())
        return;
    Interface::Address address{.family = message->ifa_family,
                               .isLocalScope = message->ifa_scope >= RT_SCOPE_LINK};
    const std::size_t size = message->ifa_family == AF_INET6 ? 16 : 4;
    int length = IFA_PAYLOAD(&header);
    bool found = false;
    for (const rtattr* attribute = IFA_RTA(message); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        // IFA_LOCAL is this end of a point-to-point link, and wins over IFA_ADDRESS there.
        if ((attribute->rta_type == IFA_ADDRESS && !found) || attribute->rta_type == IFA_LOCAL) {
            if (RTA_PAYLOAD(attribute) >= size) {
                std::memcpy(address.bytes.data(), RTA_DATA(attribute), size);
                found = true;
            }
        }
    }
    if (found)
        interface->addresses.push_back(address);
}

} // namespace

std::vector<Interface> readInterfaces() {
    const FileDescriptor socket = openNetlink(0);
    std::vector<Interface> interfaces;
    if (!socket ||
        !dump(socket.get(), RTM_GETLINK, [&](const nlmsghdr& m) { addLink(interfaces, m); }) ||
        !dump(socket.get(), RTM_GETADDR, [&](const nlmsghdr& m) { addAddress(interfaces, m); })) {
        logger.error("interfaces_unreadable errno={}", errno);
        return {};
    }
    return interfaces;
}

InterfaceWatcher::InterfaceWatcher(Scheduler& scheduler) : scheduler_(scheduler) {}

InterfaceWatcher::~InterfaceWatcher() = default;

const std::vector<Interface>& InterfaceWatcher::interfaces() {
    subscribe();
    if (!interfaces_)
        interfaces_ = readInterfaces();
    return *interfaces_;
}

InterfaceWatcher::Subscription InterfaceWatcher::listen(std::function<void()> listener) {
    subscribe();
    std::erase_if(listeners_, [](const auto& listener) { return listener.expired(); });
    auto subscription = std::make_shared<std::function<void()>>(std::move(listener));
    listeners_.push_back(subscription);
    return subscription;
}

void InterfaceWatcher::subscribe() {
    if (events_)
        return;
    events_ = openNetlink(changeGroups);
    if (!events_) {
        logger.error("netlink_unavailable errno={}", errno);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(events_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { changed(); });
}

void InterfaceWatcher::changed() {
    // The messages only say that something changed; the tables are read again as a whole. A
    // full receive queue (ENOBUFS) means the same.
    char buffer[8192];
    for (ssize_t count = 0; count >= 0 || errno == ENOBUFS;)
        count = TEMP_FAILURE_RETRY(::recv(events_.get(), buffer, sizeof buffer, 0));
    interfaces_.reset();
    if (report_.isPending())
        return;
    report_ = scheduler_.post([this] {
        // A listener may end its subscription, another's, or this watcher, while it runs.
        const auto alive = lifetime_.watch();
        for (const auto& weak : std::vector(listeners_)) {
            if (!alive)
                return;
            if (const auto listener = weak.lock())
                (*listener)();
        }
    });
}

} // namespace velmor
