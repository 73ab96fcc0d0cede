// The notice texts of presentation features: parsing and building.
#include "framework/engine/presentation_feature_events.h"

#include <gtest/gtest.h>

namespace {

// Feature, value and hasValue are filled only on success, while the kind can be known even for a
// refused text. The rows with kind 3 or 2 and a failure pin that difference.
TEST(PresentationFeatureEvents, ParsingSplitsFeatureEventAndValue)
{
    struct Case {
        const char* text;
        QZRESULT result;
        uint32_t kind;
        const char* feature;
        const char* value;
    };
    // A null value means hasValue must stay false. The row "a.b:c" shows that separators after the
    // first ":" belong to the value, and "FeatureChanged" that event names regard case.
    const Case cases[] = {
        {"pfs.audio.currentSettingChanged:en", QZR_OK, 3, "audio", "en"},
        {"pfs.audio.featureChanged", QZR_OK, 2, "audio", nullptr},
        {"pfs.audio.currentSettingChanged", QZR_OK, 3, "audio", nullptr},
        {"pfs.audio.currentSettingChanged:", QZR_INVALID_PARAMETER, 3, "", nullptr},
        {"pfs.audio.featureChanged.more", QZR_INVALID_PARAMETER, 2, "", nullptr},
        {"pfs.audio.currentSettingChanged:a.b:c", QZR_OK, 3, "audio", "a.b:c"},
        {"pfs.audio", QZR_INVALID_PARAMETER, 0, "", nullptr},
        {"pfs.audio.", QZR_INVALID_PARAMETER, 0, "", nullptr},
        {"pfs.:audio", QZR_INVALID_PARAMETER, 0, "", nullptr},
        {"pfs.audio.removed", QZR_INVALID_PARAMETER, 0, "", nullptr},
        {"pfs.audio.FeatureChanged", QZR_INVALID_PARAMETER, 0, "", nullptr},
        {"xfs.audio.featureChanged", QZR_INVALID_PARAMETER, 0, "", nullptr},
        {"pfs", QZR_INVALID_PARAMETER, 0, "", nullptr},
        {"", QZR_INVALID_PARAMETER, 0, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PFEventParts parts;
        // 99 is no kind of the enum, so the rows that expect 0 also prove that the parser resets
        // what it is given.
        parts.kind = 99;
        EXPECT_EQ(ParsePFEventText(c.text, parts), c.result);
        EXPECT_EQ(parts.kind, c.kind);
        EXPECT_EQ(parts.feature, c.feature);
        EXPECT_EQ(parts.hasValue, c.value != nullptr);
        EXPECT_EQ(parts.value, c.value ? c.value : "");
    }
    PFEventParts parts;
    EXPECT_EQ(ParsePFEventText(nullptr, parts), QZR_INVALID_PARAMETER);
}

// Three of the four kinds come back as PF_FEATURE_CHANGED, because they share one text; only the
// setting kind survives the round trip unchanged.
TEST(PresentationFeatureEvents, BuiltTextsParseBackToTheirChange)
{
    struct Case {
        uint32_t kind;
        const char* text;
        uint32_t parsedKind;
    };
    const Case cases[] = {
        {PF_FEATURE_ADDED, "pfs.audio.featureChanged", PF_FEATURE_CHANGED},
        {PF_FEATURE_CHANGED, "pfs.audio.featureChanged", PF_FEATURE_CHANGED},
        {PF_FEATURE_REMOVED, "pfs.audio.featureChanged", PF_FEATURE_CHANGED},
        {PF_CURRENT_SETTING_CHANGED, "pfs.audio.currentSettingChanged:en", PF_CURRENT_SETTING_CHANGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text;
        // The value "en" is passed for every kind, which shows that the featureChanged texts leave
        // it out.
        ASSERT_TRUE(BuildPFEventText(c.kind, "audio", "en", text));
        EXPECT_EQ(text, c.text);
        PFEventParts parts;
        EXPECT_EQ(ParsePFEventText(text.c_str(), parts), QZR_OK);
        EXPECT_EQ(parts.kind, c.parsedKind);
    }
    // The kinds just outside the range, 0 and 5, must fail without touching the caller's text.
    std::string text = "kept";
    EXPECT_FALSE(BuildPFEventText(PF_CHANGE_NONE, "audio", "", text));
    EXPECT_FALSE(BuildPFEventText(5, "audio", "", text));
    EXPECT_EQ(text, "kept");
}

TEST(PresentationFeatureEvents, KeyPartsAreNeitherEmptyNorDotted)
{
    EXPECT_TRUE(IsPresentationFeatureKeyPart("audio"));
    // Only the dot is special, so the name of the freeform option passes as a key part.
    EXPECT_TRUE(IsPresentationFeatureKeyPart("_<freeform>"));
    EXPECT_FALSE(IsPresentationFeatureKeyPart(""));
    EXPECT_FALSE(IsPresentationFeatureKeyPart(nullptr));
    EXPECT_FALSE(IsPresentationFeatureKeyPart("a.b"));
    EXPECT_FALSE(IsPresentationFeatureKeyPart("."));
}

} // namespace
