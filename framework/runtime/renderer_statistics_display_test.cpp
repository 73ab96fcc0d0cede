/*
 * Checks the statistics table against a real client registry, reached through a fake context. Each
 * test primes entries, updates them and refreshes below one of two composites, "A" and "B", then
 * looks the properties up by full name or counts them. The display is a local of the test body, so
 * it is gone before the fixture closes the registry.
 */
#include "framework/runtime/renderer_statistics_display.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/client_registry.h"
#include "framework/runtime/registry_test_fakes.h"

namespace {

using registry_test::FakeContext;
using registry_test::RecordingResponse;
using registry_test::Text;

// Holds a reference to the context and the registry for the whole test. The composites exist from
// the start, so the root holds two properties before a display does anything.
class RendererStatisticsDisplayTest : public ::testing::Test {
protected:
    RendererStatisticsDisplayTest()
    {
        m_pContext->AddRef();
        m_pRegistry->AddRef();
        m_pRegistry->Init(m_pContext);
        m_pContext->SetRegistry(m_pRegistry);
        m_ulA = m_pRegistry->AddComp("A");
        m_ulB = m_pRegistry->AddComp("B");
    }
    ~RendererStatisticsDisplayTest() override
    {
        // The context holds its own reference to the registry, and the registry was initialised
        // with the context. Clearing the slot first breaks that circle.
        m_pContext->SetRegistry(nullptr);
        m_pRegistry->Close();
        m_pRegistry->Release();
        m_pContext->Release();
    }

    std::string Str(const char* name)
    {
        IQZBuffer* buffer = nullptr;
        if (m_pRegistry->GetStrByName(name, buffer) != QZR_OK)
            return "<none>";
        std::string text = Text(buffer);
        buffer->Release();
        return text;
    }

    FakeContext* m_pContext = new FakeContext;
    QZClientRegistry* m_pRegistry = new QZClientRegistry;
    uint32_t m_ulA = 0;
    uint32_t m_ulB = 0;
};

TEST_F(RendererStatisticsDisplayTest, PublishesOnRefreshAndMovesWithTheParent)
{
    CRendererStatisticsDisplay display(m_pContext, 2);
    ASSERT_EQ(display.PrimeEntry(0, "Name", STAT_TYPE_STRING), QZR_OK);
    ASSERT_EQ(display.PrimeEntry(1, "Frames", STAT_TYPE_INTEGER), QZR_OK);
    // Still just "A" and "B": priming stores the names but creates no property.
    EXPECT_EQ(m_pRegistry->GetNumPropsAtRoot(), 2u);
    EXPECT_EQ(display.UpdateEntry(0, "Vistrel"), QZR_OK);
    EXPECT_EQ(display.UpdateEntry(1, 25), QZR_OK);

    EXPECT_EQ(display.RefreshEntries(m_ulA), QZR_OK);
    EXPECT_EQ(Str("A.Name"), "Vistrel");
    int32_t frames = 0;
    EXPECT_EQ(m_pRegistry->GetIntByName("A.Frames", frames), QZR_OK);
    EXPECT_EQ(frames, 25);

    // No value was updated since the last refresh. The change of parent alone must move both
    // properties and write the stored values again.
    EXPECT_EQ(display.RefreshEntries(m_ulB), QZR_OK);
    EXPECT_EQ(m_pRegistry->GetId("A.Name"), 0u);
    EXPECT_EQ(m_pRegistry->GetId("A.Frames"), 0u);
    EXPECT_EQ(Str("B.Name"), "Vistrel");
    EXPECT_EQ(m_pRegistry->GetIntByName("B.Frames", frames), QZR_OK);
    EXPECT_EQ(frames, 25);

    // Id 0 is refused before the parent is replaced, so the entries stay published below "B".
    EXPECT_EQ(display.RefreshEntries(0), QZR_INVALID_PARAMETER);
    EXPECT_EQ(Str("B.Name"), "Vistrel");
    EXPECT_EQ(m_pRegistry->GetNumPropsById(m_ulB), 2u);
}

TEST_F(RendererStatisticsDisplayTest, RefreshWritesOnlyChangedValues)
{
    CRendererStatisticsDisplay display(m_pContext, 1);
    display.PrimeEntry(0, "Frames", STAT_TYPE_INTEGER);
    display.UpdateEntry(0, 1);
    display.RefreshEntries(m_ulA);
    const uint32_t id = m_pRegistry->GetId("A.Frames");
    ASSERT_NE(id, 0u);

    auto* response = new RecordingResponse;
    response->AddRef();
    IQZPropWatch* watch = nullptr;
    ASSERT_EQ(m_pRegistry->CreatePropWatch(watch), QZR_OK);
    // The watch starts after the first publication, so the counts below include only later writes.
    watch->Init(response);
    watch->SetWatchById(id);
    // Same parent and no update in between, so the value is not written and the watch hears
    // nothing.
    display.RefreshEntries(m_ulA);
    EXPECT_EQ(response->EventCount(), 0u);
    display.UpdateEntry(0, 2);
    display.RefreshEntries(m_ulA);
    EXPECT_EQ(response->EventCount(), 1u);
    watch->ClearWatchById(id);
    watch->Release();
    response->Release();
}

TEST_F(RendererStatisticsDisplayTest, UpdatesCheckTheEntryType)
{
    CRendererStatisticsDisplay display(m_pContext, 3);
    display.PrimeEntry(0, "Name", STAT_TYPE_STRING);
    display.PrimeEntry(1, "Frames", STAT_TYPE_INTEGER);
    // A composite entry takes neither kind of update, since each UpdateEntry overload accepts
    // exactly one type.
    display.PrimeEntry(2, "Group", STAT_TYPE_COMPOSITE);
    EXPECT_EQ(display.UpdateEntry(0, 5), QZR_UNEXPECTED);
    EXPECT_EQ(display.UpdateEntry(1, "text"), QZR_UNEXPECTED);
    EXPECT_EQ(display.UpdateEntry(2, 5), QZR_UNEXPECTED);
    EXPECT_EQ(display.UpdateEntry(0, nullptr), QZR_INVALID_PARAMETER);
    // Nothing is marked changed, so nothing is published.
    display.RefreshEntries(m_ulA);
    EXPECT_EQ(m_pRegistry->GetNumPropsById(m_ulA), 0u);
    EXPECT_EQ(display.UpdateEntry(1, 7), QZR_OK);
    display.RefreshEntries(m_ulA);
    // Only the updated entry appears; the other two remain unpublished below the same parent.
    EXPECT_EQ(m_pRegistry->GetNumPropsById(m_ulA), 1u);
}

TEST_F(RendererStatisticsDisplayTest, IndicesPastTheCountAreRefused)
{
    CRendererStatisticsDisplay display(m_pContext, 2);
    display.PrimeEntry(1, "Frames", STAT_TYPE_INTEGER);
    EXPECT_EQ(display.PrimeEntry(2, "Past", STAT_TYPE_INTEGER), QZR_INVALID_PARAMETER);
    // The largest index shows that the check compares directly with the count, with no addition
    // that could wrap round to a small number.
    EXPECT_EQ(display.PrimeEntry(0xFFFFFFFF, "Past", STAT_TYPE_INTEGER), QZR_INVALID_PARAMETER);
    EXPECT_EQ(display.UpdateEntry(2, 1), QZR_INVALID_PARAMETER);
    EXPECT_EQ(display.UpdateEntry(2, "x"), QZR_INVALID_PARAMETER);
    // Index 1 is the last valid one in a table of two, and the refused calls have not disturbed
    // it.
    EXPECT_EQ(display.UpdateEntry(1, 3), QZR_OK);
}

TEST_F(RendererStatisticsDisplayTest, PrimingBelowAParentUsesTheFullName)
{
    {
        CRendererStatisticsDisplay display(m_pContext, 2);
        display.PrimeEntry(0, "Frames", STAT_TYPE_INTEGER);
        display.UpdateEntry(0, 4);
        display.RefreshEntries(m_ulA);
        // Primed while a parent is set: published there at the next refresh of a change.
        EXPECT_EQ(display.PrimeEntry(1, "Rate", STAT_TYPE_INTEGER), QZR_OK);
        // The entry already carries the name "A.Rate", but it had no property and no changed
        // value, so priming creates nothing yet.
        EXPECT_EQ(m_pRegistry->GetId("A.Rate"), 0u);
        display.UpdateEntry(1, 30);
        display.RefreshEntries(m_ulA);
        int32_t rate = 0;
        EXPECT_EQ(m_pRegistry->GetIntByName("A.Rate", rate), QZR_OK);
        EXPECT_EQ(rate, 30);
        // Priming a published entry again republishes its value under the new name.
        EXPECT_EQ(display.PrimeEntry(0, "Shown", STAT_TYPE_INTEGER), QZR_OK);
        // The first entry had a property, so priming it again removed "A.Frames" and marked the
        // value changed. This refresh writes the stored 4 as "A.Shown" without another update.
        display.RefreshEntries(m_ulA);
        EXPECT_EQ(m_pRegistry->GetId("A.Frames"), 0u);
        int32_t shown = 0;
        EXPECT_EQ(m_pRegistry->GetIntByName("A.Shown", shown), QZR_OK);
        EXPECT_EQ(shown, 4);
    }
    // The inner scope has destroyed the display, and its entries took their properties out of the
    // registry.
    EXPECT_EQ(m_pRegistry->GetNumPropsById(m_ulA), 0u);
}

// This context never gets a registry, so the display has none to publish to and PrimeEntry fails
// before it looks at the index.
TEST(RendererStatisticsDisplayWithoutRegistryTest, PrimingFails)
{
    auto* context = new FakeContext;
    context->AddRef();
    CRendererStatisticsDisplay display(context, 1);
    EXPECT_EQ(display.PrimeEntry(0, "Name", STAT_TYPE_STRING), QZR_FAIL);
    context->Release();
}

}  // namespace
