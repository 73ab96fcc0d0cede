/*
 * Feeds characters one at a time to a token field shown in a test window, then reads back its
 * tokens, its text and the view's suggestions. The fixture owns the environment, the view and the
 * window, and makes the field first responder before each test body runs. Suggestions are found on
 * an operation queue and handed over on the main queue, so tests that read them go through
 * search(), which keeps the main run loop turning. The word matching and trimming functions are
 * checked directly, without a view.
 */
#include "app/UI/View/WQTokenField.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/UI/View/WQTokenFieldText.h"
#include "app/UI/View/WQTokenFieldView.h"
#include "tests/support/ui_test_environment.h"

// The recipients' token field: typing, tokenizing, token editing with backspace, the summary line, and
// the suggestion search of its view.
namespace {

class TokenFieldTest : public ::testing::Test {
protected:
    TokenFieldTest() {
        window = UITestEnvironment::showInWindow(fieldView);
        field()->becomeFirstResponder();
    }
    const WQTokenFieldPtr& field() const { return fieldView->tokenField(); }
    // Each character goes in as a key press of its own, so a comma in the middle of the string
    // makes a token before the rest is typed. The string is split by byte, which suits plain ASCII
    // only.
    void type(const std::string& text) {
        for (char c : text) field()->insertText(std::string(1, c));
    }
    // The display name repeats the first and last name, so one candidate can match a search
    // through several fields and must still be listed once.
    static WQTokenFieldCandidate candidate(const std::string& email, const std::string& first, const std::string& last, double shared) {
        return {email, first, last, first + " " + last, shared, std::make_shared<NSObject>()};
    }
    std::vector<std::string> resultEmails() const {
        std::vector<std::string> emails;
        for (const auto& found : fieldView->resultsArray()) emails.push_back(found.email.value_or(""));
        return emails;
    }
    // Types the text and waits until its searches have run and their answers reached the main queue.
    void search(const std::string& text) {
        type(text);
        // The limit keeps a stuck search from hanging the run: the loop then just ends and the
        // expectations that follow decide the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fieldView->searchOperationQueue()->operationCount() > 0 && std::chrono::steady_clock::now() < deadline)
            NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        // An empty queue only says that the operations have ended; the results they posted to the
        // main queue still have to run before resultsArray() is current.
        UITestEnvironment::drainMainRunLoop();
    }

    // Members are built in this order and destroyed in reverse, so the environment exists before
    // the view and outlasts both the view and the window.
    UITestEnvironment environment{"token-field"};
    WQTokenFieldViewPtr fieldView = WQTokenFieldView::create(CGRectMake(0, 0, 320, 300));
    UIWindowPtr window;
};

TEST(WQTokenFieldText, WordPrefixMatchesTakeTheQueryLiterally) {
    struct Case {
        const char* field;
        const char* query;
        bool matches;
    };
    // A match must start at a word: "ar" sits inside "Mary" and fails, while "exa" follows the @
    // and passes. Letter case is ignored, signs such as "." and "[" stand for themselves, and an
    // empty query matches nothing.
    const Case cases[] = {
        {"Ann Lee", "le", true},           {"Ann Lee", "LE", true},        {"Mary", "ar", false},
        {"ann@example.org", "exa", true},  {"ann@example.org", "ann@", true}, {"c++ fan", "c++", true},
        {"a.b", "a.b", true},              {"axb", "a.b", false},          {"(work) Bob", "(work", false},
        {"Bob", ".*", false},              {"Bob", "[", false},            {"anything", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WQTokenFieldMatchesWordPrefix(c.field, c.query), c.matches) << c.field << " / " << c.query;
    EXPECT_EQ(WQTokenFieldTrimmed("  \n" + WQTokenFieldEmptyText + " ann \t"), "ann");
    EXPECT_EQ(WQTokenFieldTrimmed("   "), "");
}

TEST_F(TokenFieldTest, CommasAndReturnTokenizeAndSpacesAloneDoNot) {
    type("ann@example.org,bob@example.org,");
    EXPECT_EQ(field()->tokenTitles(), (std::vector<std::string>{"ann@example.org", "bob@example.org"}));
    // An empty field holds this constant, so tests compare with it and not with "".
    EXPECT_EQ(field()->text(), WQTokenFieldEmptyText);
    EXPECT_FALSE(field()->canPerformAction("copy:", nullptr)) << "nothing to copy in an empty field";
    EXPECT_FALSE(field()->canPerformAction("cut:", nullptr));
    type("   ,");
    EXPECT_EQ(field()->tokenTitles().size(), 2u) << "white space is no recipient";
}

// A delegate that refuses a recipient leaves the field as it was: no token, the typed text kept.
TEST_F(TokenFieldTest, ARefusedTokenLeavesTheTypedText) {
    // Only the will-add callback is overridden, and it refuses by title, so the same delegate lets
    // ann through and stops bob.
    struct Refusing : WQTokenFieldDelegate {
        bool tokenFieldWillAddToken(WQTokenField&, WQToken& token) override { return token.title() != "bob@example.org"; }
    };
    auto refusing = std::make_shared<Refusing>();
    field()->setTokenDelegate(refusing);
    type("ann@example.org,");
    EXPECT_EQ(field()->tokenTitles(), std::vector<std::string>{"ann@example.org"});
    type("bob@example.org,");
    EXPECT_EQ(field()->tokenTitles(), std::vector<std::string>{"ann@example.org"});
    // The comma that asked for the token is not left in the text.
    EXPECT_EQ(WQTokenFieldTrimmed(field()->text()), "bob@example.org");
}

TEST_F(TokenFieldTest, BackspaceSelectsThenRemovesAndALetterReplacesTheSelectedToken) {
    type("ann@example.org,bob@example.org,");
    // After the last comma no typed text is left, so backspace acts on the tokens, starting from
    // the last one.
    field()->deleteBackward();
    ASSERT_TRUE(field()->selectedToken());
    EXPECT_EQ(field()->selectedToken()->title(), "bob@example.org");
    EXPECT_EQ(field()->tokenTitles().size(), 2u) << "the first backspace only selects";
    field()->deleteBackward();
    EXPECT_EQ(field()->tokenTitles(), std::vector<std::string>{"ann@example.org"});
    // This third backspace selects ann, the only token left, so the next letter has a selection to
    // replace.
    field()->deleteBackward();
    type("c");
    EXPECT_TRUE(field()->tokenTitles().empty()) << "a letter replaces the selected token";
    EXPECT_EQ(WQTokenFieldTrimmed(field()->text()), "c");
}

TEST_F(TokenFieldTest, AwayFromTheFieldTheTokensBecomeOneSummaryLine) {
    struct Case {
        std::vector<std::string> titles;
        std::string summary;
    };
    // The cases step down as space runs out: all the titles, then the first title with a count of
    // the others (5 - 1 = 4), then only the total.
    const Case cases[] = {
        {{"ann@example.org", "bob@example.org"}, "ann@example.org, bob@example.org"},
        {{"ann@example.org", "bob@example.org", "carol@example.org", "dave@example.org", "erin@example.org"},
         "ann@example.org & 4 more"},
        {{"a-very-long-address-for-one-person@example.org", "another-very-long-address@example.org"}, "2 recipients"},
    };
    for (const auto& c : cases) {
        // The previous pass ended with the field active, but the first one should not depend on
        // that: tokens are changed while editing, and the summary is read after focus is given up.
        field()->becomeFirstResponder();
        field()->removeAllTokens();
        for (const auto& title : c.titles) field()->addTokenWithTitle(title);
        field()->resignFirstResponder();
        UITestEnvironment::drainMainRunLoop();
        EXPECT_EQ(field()->text(), c.summary);
        field()->becomeFirstResponder();
        EXPECT_EQ(field()->text(), WQTokenFieldEmptyText) << "editing shows the tokens again";
        EXPECT_EQ(field()->tokenTitles(), c.titles);
    }
}

TEST_F(TokenFieldTest, ManyTokensGrowTheFieldByLines) {
    // Measured before any token is added, as the height to compare with.
    const double oneLine = field()->frame().size.height;
    for (int i = 0; i < 8; ++i) field()->addTokenWithTitle("person" + std::to_string(i) + "@example.org");
    // Without animation the frames have their final values when they are read below.
    field()->layoutTokensAnimated(false);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_GT(field()->numberOfLines(), 2);
    EXPECT_GT(field()->frame().size.height, oneLine);
    for (const auto& token : field()->tokens()) EXPECT_LE(CGRectGetMaxX(token->frame()), field()->frame().size.width);
    // A title wider than a line is cut to the line.
    auto wide = field()->addTokenWithTitle(std::string(200, 'w') + "@example.org");
    field()->layoutTokensAnimated(false);
    EXPECT_LE(wide->frame().size.width, field()->frame().size.width);
}

TEST_F(TokenFieldTest, SuggestionsAreWordPrefixMatchesNewestFirstWithoutTheRecipientsAlreadyThere) {
    // The dates 10, 30, 20, 5 are not in list order, so a result in the order of the source would
    // fail the test.
    fieldView->setSourceArray({candidate("ann@example.org", "Ann", "Lee", 10), candidate("lena@example.org", "Lena", "Ray", 30),
                               candidate("bob@example.org", "Bob", "Stone", 20), candidate("c+d@example.org", "C+D", "Team", 5)});
    // "le" begins "Lee" and "Lena"; the dates 30 and 10 put Lena first.
    search("le");
    ASSERT_TRUE(fieldView->searchResultsVisible());
    EXPECT_EQ(resultEmails(), (std::vector<std::string>{"lena@example.org", "ann@example.org"})) << "newest shared first";
    // The second argument makes the address the token's object, which is what the search compares
    // with a candidate's email.
    field()->addTokenWithTitle("lena@example.org", Value(std::string("lena@example.org")));
    search("n");
    EXPECT_EQ(resultEmails(), std::vector<std::string>{}) << "\"len\" only matches a recipient already there";
    // The setter only stores the flag and starts no search, so the text is reset and typed again
    // to get new results.
    fieldView->setShowAlreadyTokenized(true);
    field()->setText(WQTokenFieldEmptyText);
    search("len");
    EXPECT_EQ(resultEmails(), std::vector<std::string>{"lena@example.org"});

    field()->setText(WQTokenFieldEmptyText);
    search("c+");
    EXPECT_EQ(resultEmails(), std::vector<std::string>{"c+d@example.org"}) << "metacharacters are plain text";
    field()->setText(WQTokenFieldEmptyText);
    search("  ");
    EXPECT_FALSE(fieldView->searchResultsVisible()) << "white space hides the suggestions";
}

}  // namespace
