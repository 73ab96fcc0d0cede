/*
 * Exercises the exemption list, the subnet list and the entry kinds behind them, with fake
 * preferences standing in for the real ones. The manager tests set a preference text, call
 * Initialize and then look at both the parsed entries and the answers to host queries.
 * ProxyManagerWorld holds the context and manager for one test and takes them down in order. The
 * two entry tests build SubnetEntry and WideCardEntry directly, so matching rules are checked
 * apart from the parsing.
 */
#include "framework/sources/proxy_manager.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "framework/runtime/preferences_test_fakes.h"

namespace {

struct ProxyManagerWorld {
    ProxyManagerWorld()
    {
        context->AddRef();
        manager->AddRef();
    }
    ~ProxyManagerWorld()
    {
        // Close comes before the manager's last Release, and the context goes last, so it outlives
        // the manager that was initialized from it.
        manager->Close();
        manager->Release();
        context->Release();
    }
    FakePreferencesContext* context = new FakePreferencesContext;
    CQZProxyManager* manager = new CQZProxyManager;
};

// The dynamic type of the entry a list element points at.
template <typename Pointer>
const std::type_info& entryType(const Pointer& pointer)
{
    // Binding a reference keeps the object whole: typeid on a reference to a polymorphic class
    // gives the dynamic type, where a copy would be cut down to the base.
    const auto& entry = *pointer;
    return typeid(entry);
}

TEST(ProxyManager, ReadsEntriesOfEachKindInOrder)
{
    ProxyManagerWorld world;
    // Comma, blank and newline all separate entries here, so this text gives three.
    world.context->Prefs().SetText("NoProxyFor", "localhost, *.lan\n192.168.0.0:255.255.0.0");
    ASSERT_EQ(world.manager->Initialize(world.context), QZR_OK);
    const QZListEntries& entries = world.manager->Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entryType(entries[0]), typeid(NonWideCardEntry));
    EXPECT_EQ(entries[0]->Text(), "localhost");
    EXPECT_EQ(entryType(entries[1]), typeid(WideCardEntry));
    EXPECT_EQ(entries[1]->Text(), "*.lan");
    EXPECT_EQ(entryType(entries[2]), typeid(SubnetEntry));
    EXPECT_TRUE(world.manager->IsExemptionHost("LOCALHOST"));
    EXPECT_TRUE(world.manager->IsExemptionHost("nas.lan"));
    EXPECT_TRUE(world.manager->IsExemptionHost("192.168.4.20"));
    EXPECT_FALSE(world.manager->IsExemptionHost("media.example.com"));
}

TEST(ProxyManager, StarsInsideLabelsOrTwiceAreHostNames)
{
    ProxyManagerWorld world;
    // A star counts as a wildcard only when it is a whole label and the only one. In a*.b it is
    // part of a label, and *.a.* has two, so both entries match only their literal text.
    world.context->Prefs().SetText("NoProxyFor", "a*.b,*.a.*");
    world.manager->Initialize(world.context);
    const QZListEntries& entries = world.manager->Entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries)
        EXPECT_EQ(entryType(entry), typeid(NonWideCardEntry)) << entry->Text();
    EXPECT_TRUE(world.manager->IsExemptionHost("a*.b"));
    EXPECT_FALSE(world.manager->IsExemptionHost("ab.b"));
    EXPECT_FALSE(world.manager->IsExemptionHost("x.a.y"));
}

TEST(ProxyManager, UnchangedTextInOtherCaseKeepsTheEntries)
{
    ProxyManagerWorld world;
    world.context->Prefs().SetText("NoProxyFor", "Intranet,*.Lan");
    world.manager->Initialize(world.context);
    const CommonEntry* first = world.manager->Entries()[0].get();
    world.context->Prefs().SetText("NoProxyFor", "INTRANET,*.LAN");
    // A null context is enough from the second call on, since the preferences were taken by the
    // first.
    world.manager->Initialize(nullptr);
    // The same object at the same address proves that the list was not rebuilt; the text below
    // still has its first spelling.
    EXPECT_EQ(world.manager->Entries()[0].get(), first);
    EXPECT_EQ(world.manager->Entries()[0]->Text(), "Intranet");
    world.context->Prefs().SetText("NoProxyFor", "other");
    world.manager->Initialize(nullptr);
    ASSERT_EQ(world.manager->Entries().size(), 1u);
    EXPECT_EQ(world.manager->Entries()[0]->Text(), "other");
}

TEST(ProxyManager, MissingPreferenceOrContext)
{
    ProxyManagerWorld world;
    EXPECT_EQ(world.manager->Initialize(nullptr), QZR_FAIL);
    // A context whose preference was never set is no failure: the list just stays empty and
    // exempts nobody.
    EXPECT_EQ(world.manager->Initialize(world.context), QZR_OK);
    EXPECT_FALSE(world.manager->IsExemptionHost("localhost"));
    IQZProxyManager* asked = nullptr;
    ASSERT_EQ(world.manager->QueryInterface(IID_IQZProxyManager, reinterpret_cast<void**>(&asked)), QZR_OK);
    asked->Release();
}

TEST(SubnetEntry, ComparesOnlyNumericAddressesAgainstTheNetworkAddress)
{
    SubnetEntry network("10.1.0.0:255.255.0.0");
    EXPECT_TRUE(network.IsEqual("10.1.7.9"));
    EXPECT_TRUE(network.IsEqual("10.1.2.3"));
    EXPECT_FALSE(network.IsEqual("10.2.0.1"));
    EXPECT_FALSE(network.IsEqual("intranet"));
    EXPECT_FALSE(network.IsEqual("10.1.7"));
    SubnetEntry host("10.1.2.3:255.255.0.0");
    EXPECT_FALSE(host.IsEqual("10.1.2.3"));
    EXPECT_FALSE(host.IsEqual("10.1.0.0"));
}

TEST(WideCardEntry, EveryLabelButTheStarMustMatch)
{
    // A leading or middle star may stand for no label at all (a.*.c takes a.c), but a trailing one
    // needs at least one, so intranet.* refuses intranet.
    struct Case {
        const char* entry;
        const char* host;
        bool accepted;
    } cases[] = {
        {"*.example.com", "example.com", true},
        {"*.example.com", "web.example.com", true},
        {"*.example.com", "a.b.EXAMPLE.com", true},
        {"*.example.com", "com", false},
        {"*.example.com", "example.org", false},
        {"intranet.*", "intranet.corp", true},
        {"intranet.*", "intranet.a.b", true},
        {"intranet.*", "intranet", false},
        {"a.*.c", "a.c", true},
        {"a.*.c", "a.b.x.c", true},
        {"a.*.c", "a.b.x.d", false},
        {"*.a.b.c", "b.c", false},
        {"*.a.b.c", "a.b.c", true},
        {"x.*.a.b", "x.b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WideCardEntry(c.entry).IsEqual(c.host), c.accepted) << c.entry << " " << c.host;
    EXPECT_FALSE(WideCardEntry("*.lan").IsEqual(nullptr));
}

TEST(SubnetManager, ReadsSubnetListFromTheContext)
{
    FakePreferencesContext* context = new FakePreferencesContext;
    context->AddRef();
    // Set before the manager exists, because its constructor already reads the list.
    context->Prefs().SetText("SubnetList", "172.16.0.0:255.240.0.0, fileserver");
    {
        QZSubnetManager subnets(context);
        EXPECT_TRUE(subnets.IsSubnet("172.20.1.1"));
        EXPECT_TRUE(subnets.IsSubnet("fileserver"));
        // The second byte decides: 20 & 240 is 16 and matches, 32 & 240 is 32 and does not.
        EXPECT_FALSE(subnets.IsSubnet("172.32.0.1"));
    }
    QZSubnetManager none(nullptr);
    EXPECT_FALSE(none.IsSubnet("172.20.1.1"));
    context->Release();
}

} // namespace
