/*
 * Checks how link markup becomes localised links in plain text, in attributed text and in text set
 * by a layout. A shared helper compares the shown text, then each link's covered text and URL in
 * order. The fixture keeps a test environment alive around each test and takes back the layout
 * that one of them registers. Attributes are set at offsets of the text with its markup, but
 * checked at offsets of the shown text.
 */
#include "app/UI/View/KZLinkTextLabel.h"

#include <gtest/gtest.h>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/View/KZNibUtils.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_nib.h"
#include "tests/support/ui_test_environment.h"

namespace {

class LinkTextLabelTest : public ::testing::Test {
protected:
    // Takes the layout back even when a failed assertion ended the test early. The body runs
    // before environment is destroyed.
    ~LinkTextLabelTest() override { UINib::unregisterNib("TestLinkLabel"); }
    UITestEnvironment environment{"ui-link-label"};
};

struct ExpectedLink {
    std::string text;
    std::string url;
};

// Both ways of reading the text must agree. The number of links is asserted first because the loop
// indexes links() by the expected list; a mismatch leaves only this helper, and the calling test
// goes on.
void expectLinks(const KZLinkTextLabel& label, const std::string& shown, const std::vector<ExpectedLink>& expected) {
    EXPECT_EQ(label.text(), shown);
    EXPECT_EQ(label.attributedText().string(), shown);
    ASSERT_EQ(label.links().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& link = label.links()[i];
        EXPECT_EQ(shown.substr(link.range.location, link.range.length), expected[i].text) << i;
        EXPECT_EQ(link.url.absoluteString(), expected[i].url) << i;
    }
}

TEST_F(LinkTextLabelTest, MarkupBecomesLocalisedLinksOverTheirOwnText) {
    KZLinkTextLabel label(CGRectMake(0, 0, 300, 40));
    label.setLinkURLs("SH_OK=http://ok.example/;SH_CANCEL=http://cancel.example/");
    struct Case {
        const char* text;
        const char* shown;
        std::vector<ExpectedLink> links;
    };
    const Case cases[] = {
        // Case-insensitive delimiters; the localised text, or the key itself without one.
        {"Press <link#SH_OK#> or <LINK#NO_TEXT#>.", "Press OK or NO_TEXT.",
         {{"OK", "http://ok.example/"}, {"NO_TEXT", ""}}},
        // The same markup twice: both replaced, each link over its own replacement.
        {"<LINK#SH_OK#> and <LINK#SH_OK#>", "OK and OK", {{"OK", "http://ok.example/"}, {"OK", "http://ok.example/"}}},
        // Link text that also stands earlier in the text: the link covers the replaced markup.
        {"Cancel now? <LINK#SH_CANCEL#>", "Cancel now? Cancel", {{"Cancel", "http://cancel.example/"}}},
        // Shortest first; markup does not span lines.
        {"<LINK#SH_OK#>#> <LINK#a\nb#>", "OK#> <LINK#a\nb#>", {{"OK", "http://ok.example/"}}},
        {"no markup", "no markup", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        label.setText(c.text);
        expectLinks(label, c.shown, c.links);
    }
    // The second link of the repeated markup starts after the first.
    label.setText("<LINK#SH_OK#> and <LINK#SH_OK#>");
    ASSERT_EQ(label.links().size(), 2u);
    // Both links read "OK", so comparing their text cannot tell whether the second lies over the
    // first; the ranges can. "OK" fills 0 and 1, " and " fills 2 to 6, so the second starts at 7.
    EXPECT_EQ(label.links()[0].range, NSMakeRange(0, 2));
    EXPECT_EQ(label.links()[1].range, NSMakeRange(7, 2));
    label.setText("Cancel now? <LINK#SH_CANCEL#>");
    // "Cancel now? " is 12 characters long; a link found by searching for its text would start at
    // 0, on the plain "Cancel".
    EXPECT_EQ(label.links()[0].range, NSMakeRange(12, 6));
}

TEST_F(LinkTextLabelTest, AttributedTextKeepsItsAttributesAroundTheLinks) {
    KZLinkTextLabel label(CGRectMake(0, 0, 300, 40));
    label.setLinkURLs("SH_OK=http://ok.example/");
    NSAttributedString text("Bold <LINK#SH_OK#> and <LINK#SH_OK#> end");
    // Each markup is 13 characters long, so the first starts at 5, " and " at 18, the second
    // markup at 23 and " end" at 36.
    text.addAttributes({{"Weight", Value("bold")}}, NSMakeRange(0, 4));
    text.addAttributes({{"Mark", Value(1)}}, NSMakeRange(5, 1));
    text.addAttributes({{"Tail", Value(true)}}, NSMakeRange(36, 4));
    label.setText(text);
    expectLinks(label, "Bold OK and OK end", {{"OK", "http://ok.example/"}, {"OK", "http://ok.example/"}});
    const NSAttributedString& shown = label.attributedText();
    EXPECT_EQ(shown.attributesAtIndex(3).at("Weight").stringValue(), "bold");
    EXPECT_EQ(shown.attributesAtIndex(4).count("Weight"), 0u);
    // Mark was set only on the "<" of the first markup, yet the K of the first OK has it, as the
    // whole replacement takes that character's attributes. Index 12 opens the second OK, whose
    // markup had no Mark.
    EXPECT_EQ(shown.attributesAtIndex(6).at("Mark").integerValue(), 1);
    EXPECT_EQ(shown.attributesAtIndex(6).count(NSLinkAttributeName), 1u);
    EXPECT_EQ(shown.attributesAtIndex(12).count("Mark"), 0u);
    // Each markup shrinks from 13 characters to 2, so Tail moves from 36 to 36 - 22 = 14. Index 15
    // is the "e" of "end", 13 the last character of the second link.
    EXPECT_EQ(shown.attributesAtIndex(15).count("Tail"), 1u);
    EXPECT_EQ(shown.attributesAtIndex(13).count("Tail"), 0u);
}

TEST_F(LinkTextLabelTest, URLsOfKeysSplitAtTheFirstEqualsSign) {
    KZLinkTextLabel label;
    label.setLinkURLs("a=http://x.example/p?q=1&r=2;b=http://b.example/;a=http://last.example/?k=v;c;=http://nokey/");
    // The third pair repeats the key a and wins over the first. The piece "c" has no "=", so it
    // gives no URL, just like the unknown key d.
    EXPECT_EQ(label.urlForStringToReplace("a").absoluteString(), "http://last.example/?k=v");
    EXPECT_EQ(label.urlForStringToReplace("b").absoluteString(), "http://b.example/");
    EXPECT_FALSE(label.urlForStringToReplace("c"));
    EXPECT_FALSE(label.urlForStringToReplace("d"));
    EXPECT_EQ(label.urlForStringToReplace("").absoluteString(), "http://nokey/");
    label.setLinkURLs("a=http://x.example/p?q=1&r=2");
    EXPECT_EQ(label.urlForStringToReplace("a").absoluteString(), "http://x.example/p?q=1&r=2");
    label.setLinkURLs("");
    EXPECT_FALSE(label.urlForStringToReplace("a"));
}

TEST_F(LinkTextLabelTest, LinkLooksAndMarkupFromALayout) {
    UINib::registerNib("TestLinkLabel", [](const NSObjectPtr&, const ValueDictionary&) -> std::vector<NSObjectPtr> {
        auto label = std::make_shared<KZLinkTextLabel>(NSCoder());
        // The text comes before the URLs: the label processes it again once the layout is done.
        label->setText("Tap <LINK#SH_OK#>");
        label->setLinkURLs("SH_OK=http://ok.example/");
        return {label};
    });
    auto label = std::dynamic_pointer_cast<KZLinkTextLabel>(KZNibUtils::topLevelViewFromNib("TestLinkLabel", nullptr));
    ASSERT_TRUE(label);
    expectLinks(*label, "Tap OK", {{"OK", "http://ok.example/"}});

    const ValueDictionary& looks = label->linkAttributes();
    EXPECT_TRUE(UIColorsEqual(looks.at(NSForegroundColorAttributeName).asObjectOf<UIColor>(), label->textColor()));
    EXPECT_TRUE(UIColorsEqual(looks.at(NSUnderlineColorAttributeName).asObjectOf<UIColor>(), label->textColor()));
    EXPECT_EQ(looks.at(NSUnderlineStyleAttributeName).integerValue(), 1);
    const ValueDictionary& active = label->activeLinkAttributes();
    EXPECT_TRUE(UIColorsEqual(active.at(NSForegroundColorAttributeName).asObjectOf<UIColor>(), KZAppearanceManager::KZBlueColor()));
    EXPECT_TRUE(UIColorsEqual(active.at(NSUnderlineColorAttributeName).asObjectOf<UIColor>(), KZAppearanceManager::KZBlueColor()));
    // Index 4 is the O of "OK". Its URL shows that the text was processed again, since setLinkURLs
    // only stores the pairs.
    EXPECT_EQ(label->attributedText().attributesAtIndex(4).at(NSLinkAttributeName).asURL()->absoluteString(), "http://ok.example/");
}

}  // namespace
