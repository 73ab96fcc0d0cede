/*
 * Turns link markup in a text into localised, tappable words. Both setText forms and awakeFromNib
 * go through replaceMarkup, which builds the shown text, carries attributes over and then adds the
 * links. The marked text is kept, as the shown one no longer has the keys needed to do the work
 * again.
 */
#include "app/UI/View/KZLinkTextLabel.h"

#include <regex>
#include <vector>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "platform/foundation/ns_bundle.h"

namespace {

// Shortest text between the delimiters; "." stops at line ends.
const std::regex& linkMarkup() {
    static const std::regex markup("<LINK#(.*?)#>", std::regex::icase);
    return markup;
}

ValueDictionary linkLooks(const UIColorPtr& color) {
    return ValueDictionary{{NSForegroundColorAttributeName, Value(color)},
                           {NSUnderlineStyleAttributeName, Value(1)},
                           {NSUnderlineColorAttributeName, Value(color)}};
}

}  // namespace

KZLinkTextLabel::KZLinkTextLabel() { commonInit(); }

KZLinkTextLabel::KZLinkTextLabel(const CGRect& frame) : UIAttributedLabel(frame) { commonInit(); }

KZLinkTextLabel::KZLinkTextLabel(const NSCoder& coder) : UIAttributedLabel(coder) { commonInit(); }

void KZLinkTextLabel::commonInit() {
    // The text colour is read once, here; the link looks are not worked out again in the code
    // below.
    setLinkAttributes(linkLooks(textColor()));
    setActiveLinkAttributes(linkLooks(KZAppearanceManager::KZBlueColor()));
}

void KZLinkTextLabel::awakeFromNib() {
    UIAttributedLabel::awakeFromNib();
    // A copy, because replaceMarkup assigns to markedText_ while it still reads its argument.
    // Running it again looks the links up in the linkURLs_ held by now.
    const NSAttributedString marked = markedText_;
    replaceMarkup(marked, markedTextIsAttributed_);
}

void KZLinkTextLabel::setText(const std::string& text) { replaceMarkup(NSAttributedString(text), false); }

void KZLinkTextLabel::setText(const NSAttributedString& text) { replaceMarkup(text, true); }

void KZLinkTextLabel::replaceMarkup(const NSAttributedString& marked, bool attributed) {
    markedText_ = marked;
    markedTextIsAttributed_ = attributed;
    const std::string& text = marked.string();
    // Where each piece of the result comes from: a run of the text, or a markup's replacement.
    struct Piece {
        // source is a byte offset in the marked text, range a byte range in the result.
        std::size_t source;
        NSRange range;
    };
    std::vector<Piece> copies;
    std::vector<Piece> replacements;
    std::vector<KZStringReplacementInfoPtr> infos;
    std::string result;
    std::size_t copied = 0;
    // With "Terms" as the text for the key terms, "See <LINK#terms#> now" becomes "See Terms now":
    // the copies are 0 to {0, 4} and 17 to {9, 4}, the replacement is 4 to {4, 5}.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), linkMarkup()); it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        auto info = std::make_shared<KZStringReplacementInfo>();
        info->stringToReplace = match.str(0);
        const std::string key = match.str(1);
        info->replacementString = NSBundle::mainBundle().localizedStringForKey(key);
        info->urlForString = urlForStringToReplace(key);
        const auto at = static_cast<std::size_t>(match.position(0));
        // Empty when a markup opens the text or directly follows another; the run loop below then
        // does nothing.
        copies.push_back({copied, NSMakeRange(result.size(), at - copied)});
        result.append(text, copied, at - copied);
        replacements.push_back({at, NSMakeRange(result.size(), info->replacementString.size())});
        result += info->replacementString;
        infos.push_back(info);
        copied = at + info->stringToReplace.size();
    }
    // The tail after the last markup, or the whole text when there is none.
    copies.push_back({copied, NSMakeRange(result.size(), text.size() - copied)});
    result.append(text, copied, std::string::npos);

    if (!attributed) {
        // The base class's setter: the label's own would come straight back here.
        UIAttributedLabel::setText(result);
    } else {
        NSAttributedString shown(result);
        for (const Piece& piece : copies) {
            // Runs of equal attributes, byte by byte.
            std::size_t runStart = 0;
            // i goes up to the length itself so that the last run is written too; the length test
            // comes first and keeps the lookup inside the piece. With 5 bytes whose attributes
            // change at 3, {0, 3} is written at i = 3 and {3, 2} at i = 5.
            for (std::size_t i = 1; i <= piece.range.length; ++i) {
                if (i < piece.range.length &&
                    marked.attributesAtIndex(piece.source + i) == marked.attributesAtIndex(piece.source + runStart))
                    continue;
                shown.addAttributes(marked.attributesAtIndex(piece.source + runStart),
                                    NSMakeRange(piece.range.location + runStart, i - runStart));
                runStart = i;
            }
        }
        // A replacement takes on the attributes of its markup's first byte.
        for (const Piece& piece : replacements) shown.addAttributes(marked.attributesAtIndex(piece.source), piece.range);
        setAttributedText(shown);
    }
    // Last, since the ranges count in the text now shown. Both lists grew together, so one index
    // names the same markup in each.
    for (std::size_t i = 0; i < infos.size(); ++i) addLinkToURL(infos[i]->urlForString, replacements[i].range);
}

// Reads linkURLs_ as key=address pairs split at semicolons. The search goes on after a hit, so the
// last of equal keys wins: "a=x;b=y;a=z" gives z for a. An unknown key gives a default NSURL.
NSURL KZLinkTextLabel::urlForStringToReplace(const std::string& key) const {
    NSURL found;
    std::size_t start = 0;
    while (start <= linkURLs_.size()) {
        std::size_t end = linkURLs_.find(';', start);
        if (end == std::string::npos) end = linkURLs_.size();
        const std::string pair = linkURLs_.substr(start, end - start);
        // Only the first equals sign splits, so an address may contain more of them.
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.compare(0, equals, key) == 0)
            found = NSURL::URLWithString(pair.substr(equals + 1));
        start = end + 1;
    }
    return found;
}
