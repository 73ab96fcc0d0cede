/*
 * Asks the kernel for its routing table over a netlink socket and turns the reply into interface
 * names, split into default routes and routes to other networks. readRoutes sends one dump request
 * and hands each datagram of the answer to parseRoutes, which walks the messages and uses the
 * helpers above it to filter by table and destination and to collect output interfaces. The other
 * two functions serve a separate, long-lived socket that only signals that something changed; what
 * changed is then found by reading the routes again.
 */
#include "platform/network/route_socket.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Adds the routes of one route message: its output interface, or the hops of a multipath route.
void addRouteInterfaces(const rtmsg* route, std::size_t payload, std::vector<std::uint32_t>& indexes) {
    auto* attribute = reinterpret_cast<rtattr*>(RTM_RTA(route));
    // Signed on purpose: RTA_NEXT subtracts the padded length, so a last attribute of 6 bytes with
    // 6 left gives 6 - 8 = -2, and RTA_OK then ends the loop.
    int remaining = int(payload);
    for (; RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining)) {
        if (attribute->rta_type == RTA_OIF && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
            std::uint32_t index;
            // Copied out because an attribute's data is only aligned to 4 bytes and is raw bytes,
            // not a typed object.
            std::memcpy(&index, RTA_DATA(attribute), sizeof index);
            indexes.push_back(index);
        } else if (attribute->rta_type == RTA_MULTIPATH) {
            const auto* bytes = static_cast<const std::uint8_t*>(RTA_DATA(attribute));
            std::size_t left = RTA_PAYLOAD(attribute);
            while (left >= sizeof(rtnexthop)) {
                rtnexthop hop;
                std::memcpy(&hop, bytes, sizeof hop);
                // A hop length below the header size would let a zero length repeat the same hop
                // forever; one above what is left would read past the attribute.
                if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > left) break;
                indexes.push_back(std::uint32_t(hop.rtnh_ifindex));
                std::size_t step = RTNH_ALIGN(hop.rtnh_len);
                // Tested before the subtraction because left is unsigned. With two 16-byte hops,
                // left goes from 32 to 16, and the second step of 16 ends the loop.
                if (step >= left) break;
                bytes += step;
                left -= step;
            }
        }
    }
}

// The route's destination is a link-local network (IPv4 169.254/16, IPv6 fe80::/10), which every link
// has without being on a network.
bool isLinkLocalDestination(const rtmsg* route, std::size_t payload) {
    auto* attribute = reinterpret_cast<rtattr*>(RTM_RTA(route));
    int remaining = int(payload);
    for (; RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining)) {
        if (attribute->rta_type != RTA_DST) continue;
        const auto* address = static_cast<const std::uint8_t*>(RTA_DATA(attribute));
        if (route->rtm_family == AF_INET && RTA_PAYLOAD(attribute) >= 4) return address[0] == 169 && address[1] == 254;
        // The mask keeps the top two bits of the second byte, so fe80 to febf match while fec0
        // (0xc0 after masking) does not.
        if (route->rtm_family == AF_INET6 && RTA_PAYLOAD(attribute) >= 16) return address[0] == 0xfe && (address[1] & 0xc0) == 0x80;
    }
    return false;
}

// The header's table field is one byte, so a table such as 1000 does not fit there. The 32-bit
// RTA_TABLE attribute, when present, overrides it.
int routeTable(const rtmsg* route, std::size_t payload) {
    int table = route->rtm_table;
    auto* attribute = reinterpret_cast<rtattr*>(RTM_RTA(route));
    int remaining = int(payload);
    for (; RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining)) {
        if (attribute->rta_type == RTA_TABLE && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
            std::uint32_t value;
            std::memcpy(&value, RTA_DATA(attribute), sizeof value);
            table = int(value);
        }
    }
    return table;
}

}  // namespace

// Since offset is only advanced by a step that fits, size - offset cannot wrap around. A malformed
// length ends the walk, and the records gathered up to then are still returned.
std::vector<RouteRecord> parseRoutes(const std::uint8_t* data, std::size_t size) {
    std::vector<RouteRecord> routes;
    std::size_t offset = 0;
    // Each message's length is checked against the bytes left before it is used, and the aligned step to
    // the next message never runs past the end.
    while (size - offset >= sizeof(nlmsghdr)) {
        const auto* header = reinterpret_cast<const nlmsghdr*>(data + offset);
        std::size_t length = header->nlmsg_len;
        if (length < sizeof(nlmsghdr) || length > size - offset) break;
        if (header->nlmsg_type == RTM_NEWROUTE && length >= NLMSG_LENGTH(sizeof(rtmsg))) {
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
            // What follows the two headers is the attributes: 16 + 12 = 28 bytes of headers, so a
            // message of 52 bytes carries 24 bytes of them.
            std::size_t payload = length - NLMSG_LENGTH(sizeof(rtmsg));
            const bool isDefault = route->rtm_dst_len == 0;
            if (route->rtm_type == RTN_UNICAST && routeTable(route, payload) == RT_TABLE_MAIN &&
                (isDefault || !isLinkLocalDestination(route, payload))) {
                std::vector<std::uint32_t> indexes;
                addRouteInterfaces(route, payload, indexes);
                for (std::uint32_t index : indexes) routes.push_back({index, route->rtm_family, isDefault});
            }
        }
        std::size_t step = NLMSG_ALIGN(length);
        // The last message may lack its padding: a length of 45 with 46 bytes left steps 48, which
        // ends the walk after the message was already handled.
        if (step > size - offset) break;
        offset += step;
    }
    return routes;
}

// A failed socket or send gives empty lists, which a caller cannot tell from a machine without
// routes.
NetworkRoutes readRoutes() {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return {};
    struct {
        nlmsghdr header;
        rtmsg route;
    } request = {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    // AF_UNSPEC asks for the routes of every family in one dump, so each record must carry its own
    // family.
    request.route.rtm_family = AF_UNSPEC;
    NetworkRoutes routes;
    if (send(fd, &request, request.header.nlmsg_len, 0) < 0) {
        close(fd);
        return routes;
    }
    std::vector<std::uint8_t> buffer(32768);
    bool done = false;
    // A dump may span several datagrams, so reading goes on until a done or error message.
    // parseRoutes skips those types, hence the separate scan for them, and the datagram that ends
    // the dump is still parsed for routes.
    while (!done) {
        ssize_t received = recv(fd, buffer.data(), buffer.size(), 0);
        if (received <= 0) break;
        auto* header = reinterpret_cast<nlmsghdr*>(buffer.data());
        unsigned remaining = unsigned(received);
        for (; NLMSG_OK(header, remaining); header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) done = true;
        }
        for (const auto& record : parseRoutes(buffer.data(), std::size_t(received))) {
            char name[IF_NAMESIZE] = {};
            // The interface can disappear between the dump and this lookup; its routes are then
            // left out.
            if (!if_indextoname(record.interfaceIndex, name)) continue;
            (record.isDefault ? routes.defaults : routes.networks).push_back({name, record.family});
        }
    }
    close(fd);
    return routes;
}

int openRouteChangeSocket() {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl address = {};
    address.nl_family = AF_NETLINK;
    // Binding with these groups is what subscribes the socket. The caller owns the returned
    // descriptor and has to close it.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool drainRouteChangeSocket(int fd) {
    bool any = false;
    // The contents are not looked at, so a message longer than the buffer may be cut without loss.
    std::uint8_t buffer[8192];
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) any = true;
    return any;
}
