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
    setLinkAttributes(linkLooks(textColor()));
    setActiveLinkAttributes(linkLooks(KZAppearanceManager::KZBlueColor()));
}

void KZLinkTextLabel::awakeFromNib() {
    UIAttributedLabel::awakeFromNib();
    const std::string marked = markedText_;
    setText(marked);
}

void KZLinkTextLabel::setText(const std::string& text) {
    markedText_ = text;
    std::vector<std::pair<KZStringReplacementInfoPtr, NSRange>> links;
    std::string result;
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), linkMarkup()); it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        auto info = std::make_shared<KZStringReplacementInfo>();
        info->stringToReplace = match.str(0);
        const std::string key = match.str(1);
        info->replacementString = NSBundle::mainBundle().localizedStringForKey(key);
        info->urlForString = urlForStringToReplace(key);
        const auto at = static_cast<std::size_t>(match.position(0));
        result.append(text, copied, at - copied);
        links.emplace_back(info, NSMakeRange(result.size(), info->replacementString.size()));
        result += info->replacementString;
        copied = at + info->stringToReplace.size();
    }
    result.append(text, copied, std::string::npos);
    UIAttributedLabel::setText(result);
    for (const auto& [info, range] : links) addLinkToURL(info->urlForString, range);
}

NSURL KZLinkTextLabel::urlForStringToReplace(const std::string& key) const {
    NSURL found;
    std::size_t start = 0;
    while (start <= linkURLs_.size()) {
        std::size_t end = linkURLs_.find(';', start);
        if (end == std::string::npos) end = linkURLs_.size();
        const std::string pair = linkURLs_.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.compare(0, equals, key) == 0)
            found = NSURL::URLWithString(pair.substr(equals + 1));
        start = end + 1;
    }
    return found;
}
