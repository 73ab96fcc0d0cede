#pragma once

// Netlink route sockets: reading the routes (declared in network_interfaces.h) and a socket
// that receives the kernel's link, address and route change messages.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/network/network_interfaces.h"

struct RouteRecord {
    std::uint32_t interfaceIndex = 0;
    int family = 0;
    bool isDefault = false;  // destination length 0
};

// The unicast routes of the main table among the messages of a netlink reply, default routes and
// routes to networks that are not link-local, one record per output interface (multipath routes give
// one per hop). Every length is checked against what is there.
std::vector<RouteRecord> parseRoutes(const std::uint8_t* data, std::size_t size);

// A non-blocking netlink route socket joined to the link, IPv4/IPv6 address and route groups;
// -1 when it cannot be opened.
int openRouteChangeSocket();
// Reads and drops every pending message; true when at least one was there.
bool drainRouteChangeSocket(int fd);
