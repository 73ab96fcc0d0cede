#pragma once

// Publishes one DNS-SD service (name, type, domain, port and TXT record) through avahi-daemon, so that
// avahi-browse and Bonjour peers on the local network see it. Results arrive on the main queue. Without
// a running avahi-daemon every publication fails, and the log says once that discovery is off.

#include <functional>
#include <map>
#include <memory>
#include <string>

class NetServicePublisher {
public:
    using TXTRecord = std::map<std::string, std::string>;
    // Whether the service is on the network now, or why not.
    using Result = std::function<void(bool published, const std::string& error)>;

    // A domain of "local." (or empty) publishes in the link-local domain.
    NetServicePublisher(std::string domain, std::string type, std::string name, int port);
    // Withdraws the service.
    ~NetServicePublisher();
    NetServicePublisher(const NetServicePublisher&) = delete;
    NetServicePublisher& operator=(const NetServicePublisher&) = delete;

    // Announces the service; a name another host holds is changed as DNS-SD does ("name #2").
    void publish(Result result);
    // Sets the TXT record; a published service is updated at once. Empty: no TXT record.
    void setTXTRecord(TXTRecord record);
    // Withdraws the service; publish() may announce it again.
    void stop();
    // The name announced (after a rename, the new one).
    std::string publishedName() const;

    // Whether avahi-daemon runs and answers.
    static bool serviceDiscoveryRunning();

    // The publication's state, which avahi's event thread shares.
    struct Entry;

private:
    std::shared_ptr<Entry> entry_;
};
