// The player's viewports (opened by "playto" name, told to the application's supplier and to
// the sinks in order) and the engine's view-source service.
#include "framework/engine/viewports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/player_test_fixture.h"
#include "framework/engine/view_source.h"
#include "tests/support/engine/fake_client_services.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/scripted_test_source.h"

namespace {

using engine_test::FakeClientContext;
using engine_test::FakeMediaPlatform;
using engine_test::FakeViewPortSink;
using engine_test::FakeViewPortSupplier;
using engine_test::MakeScriptedValues;
using engine_test::RecordingViewSource;

// The AddRef and Release cancel out, and Release returns the count that remains. The caller must
// hold a reference, or the Release would drop the last one.
uint32_t ViewportRefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Gives each test a manager over a fake player that offers no supplier yet; a test that wants one
// calls Offer before its first open. The supplier and the sinks write to the same log, so the
// order of calls across them can be compared.
class ViewPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        player = FakeClientContext::Make();
        manager = new QZViewPortManager(player);
        manager->AddRef();
        supplier = new FakeViewPortSupplier(&log, "supplier");
        supplier->AddRef();
    }
    void TearDown() override
    {
        // The manager goes first because it points at the player without holding a reference, and
        // because its viewports may still hold values made through the platform.
        manager->Close();
        manager->Release();
        supplier->Release();
        player->Release();
        platform->Close();
        platform->Release();
    }
    IQZValues* PlayTo(const char* pszName)
    {
        // The reference is noted in made, so a test can pass the result straight to OpenViewPort
        // and give everything back with ReleaseMade at its end.
        IQZValues* values = MakeScriptedValues(platform, {{"playto", 0, pszName}});
        made.push_back(values);
        return values;
    }
    void ReleaseMade()
    {
        for (IQZValues* values : made)
            values->Release();
        made.clear();
    }

    FakeMediaPlatform* platform = nullptr;
    FakeClientContext* player = nullptr;
    QZViewPortManager* manager = nullptr;
    FakeViewPortSupplier* supplier = nullptr;
    std::vector<std::string> log;
    std::vector<IQZValues*> made;
};

TEST_F(ViewPortTest, AViewPortNeedsAPlayToName)
{
    IQZValues* unnamed = MakeScriptedValues(platform, {{"region", 0, "main"}});
    EXPECT_EQ(manager->OpenViewPort(nullptr, nullptr), QZR_FAIL);
    EXPECT_EQ(manager->OpenViewPort(unnamed, nullptr), QZR_FAIL);
    // Starts from a non-null pointer that is never followed, to prove that a failed lookup sets
    // the output to null.
    IQZViewPort* found = reinterpret_cast<IQZViewPort*>(1);
    EXPECT_EQ(manager->GetViewPort("main", found), QZR_FAIL);
    EXPECT_EQ(found, nullptr);
    unnamed->Release();
}

TEST_F(ViewPortTest, WithoutASupplierTheViewPortIsKeptButNobodyHearsOfIt)
{
    auto* sink = new FakeViewPortSink(&log, "a");
    sink->AddRef();
    manager->AddViewPortSink(sink);
    // The player offers no supplier here, yet the open succeeds and the viewport can be found.
    EXPECT_EQ(manager->OpenViewPort(PlayTo("side"), nullptr), QZR_OK);
    IQZViewPort* viewPort = nullptr;
    ASSERT_EQ(manager->GetViewPort("side", viewPort), QZR_OK);
    EXPECT_STREQ(viewPort->GetName(), "side");
    // The viewport is still attached, so this failure comes from the absent supplier. The sink
    // stays silent too, as the empty log shows.
    EXPECT_EQ(viewPort->Show(), QZR_FAIL);
    EXPECT_TRUE(log.empty());
    viewPort->Release();
    sink->Release();
    ReleaseMade();
}

// Follows one viewport from open to close with two sinks, then removes one sink to show that the
// order and the membership both count.
TEST_F(ViewPortTest, TheSupplierAndThenEverySinkHearOfEachChangeInOrder)
{
    player->Offer(IID_IQZViewPortSupplier, supplier);
    auto* first = new FakeViewPortSink(&log, "a");
    auto* second = new FakeViewPortSink(&log, "b");
    first->AddRef();
    second->AddRef();
    manager->AddViewPortSink(first);
    manager->AddViewPortSink(second);
    IUnknown* siteUser = player;

    ASSERT_EQ(manager->OpenViewPort(PlayTo("side"), siteUser), QZR_OK);
    IQZViewPort* viewPort = nullptr;
    ASSERT_EQ(manager->GetViewPort("side", viewPort), QZR_OK);
    viewPort->Show();
    viewPort->Hide();
    viewPort->SetFocus();
    viewPort->SetZOrder(-3);
    // A name never opened is still told to the supplier and the sinks.
    EXPECT_EQ(manager->CloseViewPort("other"), QZR_OK);
    // From here only the supplier and the second sink listen, so closing "side" adds two entries
    // where closing "other" added three.
    EXPECT_EQ(manager->RemoveViewPortSink(first), QZR_OK);
    EXPECT_EQ(manager->CloseViewPort("side"), QZR_OK);

    // Twenty entries: six changes heard by three listeners, then the last close heard by two. The
    // supplier's open entry carries no name because the supplier is given the properties instead.
    const std::vector<std::string> expected = {
        "supplier.Open",       "a.Open side",          "b.Open side",       "supplier.Show side", "a.Show side",
        "b.Show side",         "supplier.Hide side",   "a.Hide side",       "b.Hide side",        "supplier.Focus side",
        "a.Focus side",        "b.Focus side",         "supplier.ZOrder side -3", "a.ZOrder side -3", "b.ZOrder side -3",
        "supplier.Close other", "a.Close other",       "b.Close other",     "supplier.Close side", "b.Close side",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(supplier->lastSiteUser, siteUser);
    IQZViewPort* gone = nullptr;
    EXPECT_EQ(manager->GetViewPort("side", gone), QZR_FAIL);
    // The closed viewport is the caller's alone now, and reaches nobody.
    EXPECT_EQ(ViewportRefCount(viewPort), 1u);
    // Closing detached the viewport, so the call fails although the manager and its supplier are
    // both still there.
    EXPECT_EQ(viewPort->Show(), QZR_FAIL);
    viewPort->Release();
    // Removal gave back the manager's reference, leaving the one taken at the top of the test.
    EXPECT_EQ(ViewportRefCount(first), 1u);
    first->Release();
    second->Release();
    ReleaseMade();
}

TEST_F(ViewPortTest, RemovingASinkNeverAddedIsRefused)
{
    auto* sink = new FakeViewPortSink(&log, "a");
    sink->AddRef();
    EXPECT_EQ(manager->RemoveViewPortSink(sink), QZR_UNEXPECTED);
    manager->AddViewPortSink(sink);
    EXPECT_EQ(manager->RemoveViewPortSink(sink), QZR_OK);
    // The second removal finds no entry and must not release again; the count of 1 below confirms
    // that only the manager's reference went.
    EXPECT_EQ(manager->RemoveViewPortSink(sink), QZR_UNEXPECTED);
    EXPECT_EQ(ViewportRefCount(sink), 1u);
    sink->Release();
}

TEST_F(ViewPortTest, ASecondViewPortOfTheSameNameReplacesAndReleasesTheFirst)
{
    player->Offer(IID_IQZViewPortSupplier, supplier);
    manager->OpenViewPort(PlayTo("side"), nullptr);
    IQZViewPort* first = nullptr;
    manager->GetViewPort("side", first);
    // One reference is the map's and one came from GetViewPort.
    EXPECT_EQ(ViewportRefCount(first), 2u);
    manager->OpenViewPort(PlayTo("side"), nullptr);
    // Opening the same name again drops the map's reference on the first viewport. The test's own
    // keeps the object alive so that its detached state can be checked.
    EXPECT_EQ(ViewportRefCount(first), 1u);
    EXPECT_EQ(first->Show(), QZR_FAIL);
    IQZViewPort* second = nullptr;
    manager->GetViewPort("side", second);
    // Both viewports are alive at this point, so different addresses prove that the name now leads
    // to a new object.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Show(), QZR_OK);
    first->Release();
    second->Release();
    ReleaseMade();
}

// Checks by reference counts that Close gives back everything the manager took, while the viewport
// in the caller's hands survives it.
TEST_F(ViewPortTest, CloseReleasesTheViewPortsTheSinksAndTheSupplier)
{
    player->Offer(IID_IQZViewPortSupplier, supplier);
    auto* sink = new FakeViewPortSink(&log, "a");
    sink->AddRef();
    manager->AddViewPortSink(sink);
    manager->OpenViewPort(PlayTo("side"), nullptr);
    IQZViewPort* viewPort = nullptr;
    manager->GetViewPort("side", viewPort);
    // The fixture, the player's offer and the manager each hold one. The manager took its own when
    // the open above looked the supplier up.
    EXPECT_EQ(ViewportRefCount(supplier), 3u);
    manager->Close();
    // Only the manager's reference is gone; the fixture's and the offer's remain.
    EXPECT_EQ(ViewportRefCount(supplier), 2u);
    EXPECT_EQ(ViewportRefCount(sink), 1u);
    EXPECT_EQ(ViewportRefCount(viewPort), 1u);
    EXPECT_EQ(viewPort->Show(), QZR_FAIL);
    viewPort->Release();
    sink->Release();
    ReleaseMade();
}

TEST(ViewSourceTest, WithoutAHandlerNothingCanBeViewed)
{
    auto* viewSource = new QZViewSource;
    viewSource->AddRef();
    // Not a real stream: the cast only supplies a non-null address to pass along.
    auto* stream = reinterpret_cast<IQZStreamSource*>(viewSource);
    EXPECT_FALSE(viewSource->CanViewSource(stream));
    EXPECT_EQ(viewSource->DoViewSource(nullptr, stream), QZR_NOT_INITIALIZED);
    EXPECT_EQ(viewSource->GetViewSourceURL(nullptr, stream, nullptr), QZR_NOT_INITIALIZED);
    // Registering null succeeds but leaves the service without a handler, so the next command is
    // still refused.
    EXPECT_EQ(viewSource->RegisterViewSourceHdlr(nullptr), QZR_OK);
    EXPECT_EQ(viewSource->DoViewSource(nullptr, stream), QZR_NOT_INITIALIZED);
    viewSource->Release();
}

TEST(ViewSourceTest, ASecondHandlerReleasesTheFirstAndTakesTheCommands)
{
    auto* viewSource = new QZViewSource;
    viewSource->AddRef();
    auto* first = new RecordingViewSource;
    auto* second = new RecordingViewSource;
    first->AddRef();
    second->AddRef();
    IQZClientViewSourceSink* sink = nullptr;
    // Registers through the interface that QueryInterface returns, the way in for code that does
    // not know the class. It adds a reference, released near the end of the test.
    ASSERT_EQ(viewSource->QueryInterface(IID_IQZClientViewSourceSink, reinterpret_cast<void**>(&sink)), QZR_OK);
    sink->RegisterViewSourceHdlr(first);
    // The test's reference plus the service's. After the second registration only the test's is
    // left.
    EXPECT_EQ(ViewportRefCount(first), 2u);
    sink->RegisterViewSourceHdlr(second);
    EXPECT_EQ(ViewportRefCount(first), 1u);

    // Again only an address, compared below to show that it reaches the handler unchanged.
    auto* stream = reinterpret_cast<IQZStreamSource*>(first);
    IUnknown* player = sink;
    EXPECT_TRUE(viewSource->CanViewSource(stream));
    EXPECT_EQ(viewSource->DoViewSource(player, stream), QZR_OK);
    EXPECT_EQ(viewSource->GetViewSourceURL(player, stream, nullptr), QZR_OK);
    EXPECT_TRUE(first->calls.empty());
    ASSERT_EQ(second->calls.size(), 3u);
    // The calls are recorded in the order made: the query first, then the view command at index 1,
    // then the URL request.
    EXPECT_EQ(second->calls[1].first, "Do");
    EXPECT_EQ(second->calls[1].second, stream);
    EXPECT_EQ(second->lastPlayer, player);

    sink->Release();
    viewSource->Release();
    // Both references on the service are gone by now, and with it the one it held on the handler.
    EXPECT_EQ(ViewportRefCount(second), 1u);
    first->Release();
    second->Release();
}

// Runs against a player from the shared fixture, not a manager built by hand.
class PlayerViewPortTest : public engine_test::PlayerRoadTest {};

TEST_F(PlayerViewPortTest, ThePlayersViewPortsGoToTheSupplierOfItsClientContext)
{
    std::vector<std::string> log;
    auto* supplier = new FakeViewPortSupplier(&log, "supplier");
    supplier->AddRef();
    // The supplier is offered on the client context, not on the player, so the open below succeeds
    // in telling it only if the player's lookup reaches the context.
    context->Offer(IID_IQZViewPortSupplier, supplier);
    IQZViewPortManager* viewPorts = nullptr;
    ASSERT_EQ(player->QueryInterface(IID_IQZViewPortManager, reinterpret_cast<void**>(&viewPorts)), QZR_OK);
    IQZValues* properties = MakeScriptedValues(platform, {{"playto", 0, "side"}});
    EXPECT_EQ(viewPorts->OpenViewPort(properties, nullptr), QZR_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"supplier.Open"}));
    properties->Release();
    viewPorts->Release();
    supplier->Release();
}

} // namespace
