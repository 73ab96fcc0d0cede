#pragma once

// A network service as discovery reports it: name, type, domain, port, the resolved socket
// addresses and the TXT record. A value: discovery and resolution fill it in.

#include <string>
#include <vector>

#include "platform/foundation/value.h"

class NSNetService {
public:
    NSNetService() = default;
    NSNetService(std::string domain, std::string type, std::string name, int port = -1)
        : domain_(std::move(domain)), type_(std::move(type)), name_(std::move(name)), port_(port) {}

    const std::string& domain() const { return domain_; }
    const std::string& type() const { return type_; }
    const std::string& name() const { return name_; }
    // -1 until resolved.
    int port() const { return port_; }
    void setPort(int port) { port_ = port; }
    // Each address is the bytes of a socket address (sockaddr_in or sockaddr_in6), ports in network order.
    const std::vector<NSData>& addresses() const { return addresses_; }
    void setAddresses(std::vector<NSData> addresses) { addresses_ = std::move(addresses); }
    const NSData& TXTRecordData() const { return txtRecord_; }
    void setTXTRecordData(NSData data) { txtRecord_ = std::move(data); }

private:
    std::string domain_;
    std::string type_;
    std::string name_;
    int port_ = -1;
    std::vector<NSData> addresses_;
    NSData txtRecord_;
};
