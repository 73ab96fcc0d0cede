// Receiver discovery: the device description read from the loopback receiver, and receivers published
// with avahi-publish in a private network namespace found, described and lost again.

#include "platform/services/cast_device_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/ns_run_loop.h"
#include "platform/network/net_service_publisher.h"
#include "platform/services/cast_protocol.h"
#include "tests/support/avahi_namespace.h"
#include "tests/support/cast_receiver_peer.h"

namespace {

// Keeps the reported records in order of arrival. The shared pointers keep them readable after
// stopScan() has cleared the manager's own map.
struct DiscoveryEvents : CastDeviceManagerListener {
    int starts = 0;
    int stops = 0;
    std::vector<CastDevicePtr> online;
    std::vector<CastDevicePtr> offline;
    void deviceManagerDidStartScan() override { ++starts; }
    void deviceManagerDidStopScan() override { ++stops; }
    void deviceDidComeOnline(const CastDevicePtr& device) override { online.push_back(device); }
    void deviceDidGoOffline(const CastDevicePtr& device) override { offline.push_back(device); }
};

}  // namespace

TEST(CastDeviceManager, TheDeviceDescriptionGivesManufacturerModelAndIconsOfTheReceiverOnly) {
    CastReceiverPeer peer;
    peer.setDeviceDescription(
        "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><friendlyName>Den</friendlyName>"
        "<manufacturer>Acme</manufacturer><modelName>Box 2</modelName><iconList>"
        "<icon><width>98</width><height>55</height><depth>32</depth><url>/setup/icon.png</url></icon>"
        "<icon><width>1</width><height>1</height><depth>1</depth><url>file:///etc/passwd</url></icon>"
        "</iconList></device></root>");
    CastDevice device;
    device.ipAddress = "127.0.0.1";
    // Set as if the announcement had given it, while friendlyName stays empty: one field shows
    // that a value is kept, the other that a gap is filled.
    device.modelName = "from TXT";
    CastDeviceManager::readDeviceDescription(device, peer.httpPort(), "agent");
    EXPECT_EQ(device.manufacturer, "Acme");
    EXPECT_EQ(device.modelName, "from TXT") << "the announcement's model is kept";
    EXPECT_EQ(device.friendlyName, "Den") << "a missing name is taken from the description";
    // The file URL starts neither with a slash nor with the http scheme, so the second entry is
    // dropped.
    ASSERT_EQ(device.icons.size(), 1u) << "only icons on the receiver itself";
    EXPECT_EQ(device.icons[0].url, "http://127.0.0.1:" + std::to_string(peer.httpPort()) + "/setup/icon.png");
    EXPECT_EQ(device.icons[0].width, 98);
    EXPECT_EQ(device.icons[0].depth, 32);

    // A document type declaration, or no answer, leaves the record as it was.
    peer.setDeviceDescription("<!DOCTYPE root [<!ENTITY m \"Evil\">]><root><device><manufacturer>&m;</manufacturer></device></root>");
    // A fresh record, so an empty manufacturer shows that nothing of the refused document was
    // taken over.
    CastDevice refused;
    refused.ipAddress = "127.0.0.1";
    CastDeviceManager::readDeviceDescription(refused, peer.httpPort(), "agent");
    EXPECT_EQ(refused.manufacturer, "");
    // Port 1 stands for a receiver that does not answer: the read returns without touching the
    // record.
    CastDeviceManager::readDeviceDescription(refused, 1, "agent");
    EXPECT_TRUE(refused.icons.empty());
}

TEST(CastDeviceManagerNamespace, PublishedReceiversComeOnlineWithTheirTXTFieldsAndGoWhenWithdrawn) {
    // Publishing needs the private namespace. Outside it, this run hands the test over to one
    // inside and ends here.
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));

    auto events = std::make_shared<DiscoveryEvents>();
    CastDeviceManager manager(std::make_shared<CastContext>("agent"));
    manager.setListener(events);
    // Differing ids and ports let the checks tell the two receivers apart. The manager does not
    // read the ve key.
    AvahiPublishProcess first({"-s", "Den receiver", castServiceType(), "8009", "id=4a1b", "fn=Den", "md=Box 2", "ve=05"});
    AvahiPublishProcess second({"-s", "Hall receiver", castServiceType(), "8010", "id=77cc", "fn=Hall", "md=Box 1"});
    // It carries an id, so the check for a missing id would not drop it; the service type is what
    // has to keep it out.
    AvahiPublishProcess other({"-s", "Printer", "_ipp._tcp", "631", "id=zz"});
    ASSERT_TRUE(first.running() && second.running());

    manager.startScan();
    EXPECT_TRUE(manager.isScanning());
    EXPECT_EQ(events->starts, 1);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return events->online.size() == 2; }));
    // Descriptions are read in the background, so the order of the online reports is not fixed and
    // the records are looked up by id.
    std::map<std::string, CastDevicePtr> byID;
    for (const auto& device : events->online) byID[device->deviceID] = device;
    ASSERT_EQ(byID.count("4a1b"), 1u);
    EXPECT_EQ(byID["4a1b"]->friendlyName, "Den");
    EXPECT_EQ(byID["4a1b"]->modelName, "Box 2");
    EXPECT_EQ(byID["4a1b"]->servicePort, 8009);
    EXPECT_FALSE(byID["4a1b"]->ipAddress.empty());
    EXPECT_EQ(byID["77cc"]->friendlyName, "Hall");

    second.stop();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return events->offline.size() == 1; }));
    EXPECT_EQ(events->offline[0]->deviceID, "77cc");

    // A new scan reports again what is still announced.
    manager.stopScan();
    EXPECT_EQ(events->stops, 1);
    // Without this the list would still hold the two records of the first scan, and the wait for a
    // size of 1 could not be met.
    events->online.clear();
    manager.startScan();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return events->online.size() == 1; }));
    // The Hall receiver was withdrawn before this scan, so the Den receiver alone is left to
    // report.
    EXPECT_EQ(events->online[0]->deviceID, "4a1b");
    manager.stopScan();
}
