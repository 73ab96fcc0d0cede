/*
 * Builds a real header for each row, stores the properties the row names and compares the computed
 * preroll, then checks the answer for a null header.
 */
#include "framework/engine/client_preroll_helper.h"

#include <gtest/gtest.h>

#include <optional>

#include "framework/runtime/qz_header.h"

namespace {

// The caller owns the returned reference: the query adds one for IQZValues, and the one from
// creation is released here.
IQZValues* NewHeader()
{
    IUnknown* pUnknown = nullptr;
    EXPECT_EQ(CQZHeader::CreateInstance(nullptr, &pUnknown), QZR_OK);
    void* pValues = nullptr;
    EXPECT_EQ(pUnknown->QueryInterface(IID_IQZValues, &pValues), QZR_OK);
    pUnknown->Release();
    return static_cast<IQZValues*>(pValues);
}

TEST(ClientPrerollHelperTest, PrerollDefaultsTo1000PlusThePostDecodeDelay)
{
    struct Case {
        // An empty optional leaves the property out of the header, which differs from storing 0:
        // the first row gives 1000, the last 0.
        std::optional<uint32_t> preroll;
        std::optional<uint32_t> postDecodeDelay;
        uint32_t expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1000},
        {std::nullopt, 500, 1500},
        {4000, std::nullopt, 4000},
        {4000, 500, 4500},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        IQZValues* pHeader = NewHeader();
        if (c.preroll)
            pHeader->SetPropertyULONG32("Preroll", *c.preroll);
        if (c.postDecodeDelay)
            pHeader->SetPropertyULONG32("PostDecodeDelay", *c.postDecodeDelay);
        EXPECT_EQ(ClientPrerollHelper::GetPreroll(pHeader), c.expected);
        pHeader->Release();
    }
    EXPECT_EQ(ClientPrerollHelper::GetPreroll(nullptr), 0u);
}

} // namespace
