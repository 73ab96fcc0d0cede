#pragma once

// Browses one DNS-SD service type through avahi-daemon and resolves every service it finds: each
// service that resolves is reported once with its address, port and TXT record (however many
// interfaces announce it), and by its name once it has gone from all of them. Reports arrive on the main queue and stop once the browser is destroyed. Without a running
// avahi-daemon nothing is found, and the log says once that discovery is off.

#include <functional>
#include <map>
#include <memory>
#include <string>

class NetServiceBrowser {
public:
    struct Service {
        std::string name;
        std::string type;
        std::string domain;
        std::string address;  // numeric
        int port = 0;
        std::map<std::string, std::string> txt;
    };
    using Found = std::function<void(const Service&)>;
    using Removed = std::function<void(const std::string& name)>;

    // A domain of "local." (or empty) browses the link-local domain.
    NetServiceBrowser(std::string domain, std::string type, Found found, Removed removed);
    ~NetServiceBrowser();
    NetServiceBrowser(const NetServiceBrowser&) = delete;
    NetServiceBrowser& operator=(const NetServiceBrowser&) = delete;

    struct Entry;

private:
    std::shared_ptr<Entry> entry_;
};
