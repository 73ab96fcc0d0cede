/*
 * Builds address books from a vCard file named in the user defaults, or from people set through a
 * hook, and answers access requests. Making a book takes the hook's people if there are some set
 * and otherwise reads and parses the file; the book keeps its own list, so later changes reach
 * only books made afterwards. Parsing joins folded lines, separates property from value and then
 * splits the value into components. The hook and the access flag are shared by the whole process,
 * hence the mutex and the atomic.
 */
#include "platform/device/ab_address_book.h"

#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

struct Hooks {
    std::mutex lock;
    // Unset means the file is read; an empty list is a set value and gives a book without people.
    std::optional<std::vector<ABPerson>> people;
};

Hooks& hooks() {
    static Hooks shared;
    return shared;
}

std::atomic<bool>& granted() {
    static std::atomic<bool> value{true};
    return value;
}

// The lines of the card with folded continuations (a leading space or tab) joined to the line before.
std::vector<std::string> unfoldedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF ending. It has to go before the next line
        // is joined on, or it would end up inside the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
            lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The value's components split at unescaped semicolons, with \n, \, \; and \\ read.
std::vector<std::string> components(const std::string& value) {
    // Starting with one part means the result is not empty even for an empty value, which the
    // callers rely on when they take the first part unchecked.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // "O\;Neil;Mary\, Jo" gives "O;Neil" and "Mary, Jo". A backslash at the very end has
        // nothing to escape and is kept.
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            parts.back() += (next == 'n' || next == 'N') ? '\n' : next;
        } else if (c == ';') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string ABPerson::compositeName() const {
    std::string name = firstName;
    if (!lastName.empty()) name += (name.empty() ? "" : " ") + lastName;
    if (name.empty() && !emails.empty()) name = emails.front();
    return name;
}

std::vector<ABPerson> ABPeopleFromVCardText(const std::string& text) {
    std::vector<ABPerson> people;
    // Set only between BEGIN and END, so lines outside a card are skipped. A second BEGIN replaces
    // an unfinished card, and a card without END is not added.
    std::optional<ABPerson> card;
    std::string formattedName;
    bool structuredName = false;
    for (const auto& line : unfoldedLines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = upper(line.substr(0, colon));
        const std::string value = line.substr(colon + 1);
        // A group prefix ("item1.EMAIL") and the parameters (";TYPE=work") do not change the property.
        if (const auto dot = name.find('.'); dot != std::string::npos && dot < name.find(';')) name = name.substr(dot + 1);
        // "ITEM1.EMAIL;TYPE=WORK" has lost its group by now and gives "EMAIL". A dot after the
        // first semicolon belongs to a parameter and was left in place.
        const std::string property = name.substr(0, name.find(';'));
        if (property == "BEGIN" && upper(trimmed(value)) == "VCARD") {
            card = ABPerson{};
            formattedName.clear();
            structuredName = false;
        } else if (!card) {
            continue;
        } else if (property == "END" && upper(trimmed(value)) == "VCARD") {
            // The choice waits for the end of the card because N and FN may come in either order.
            // The formatted name goes into firstName undivided.
            if (!structuredName && !formattedName.empty()) card->firstName = formattedName;
            people.push_back(std::move(*card));
            // A moved-from optional still counts as set, so the reset is what closes the card.
            card.reset();
        } else if (property == "N") {
            // N gives the family name first: "Lovelace;Ada;;;" makes Lovelace the last name and
            // Ada the first. The second part may be absent, the first may not.
            const auto parts = components(value);
            card->lastName = trimmed(parts[0]);
            card->firstName = parts.size() > 1 ? trimmed(parts[1]) : std::string();
            structuredName = !card->lastName.empty() || !card->firstName.empty();
        } else if (property == "FN") {
            formattedName = trimmed(components(value).front());
        } else if (property == "EMAIL") {
            const std::string address = trimmed(components(value).front());
            // Empty addresses are left out, so the address compositeName() falls back to has text
            // in it for parsed people.
            if (!address.empty()) card->emails.push_back(address);
        }
    }
    return people;
}

std::shared_ptr<ABAddressBook> ABAddressBook::create() {
    auto book = std::make_shared<ABAddressBook>();
    std::optional<std::vector<ABPerson>> people;
    {
        // The people are copied within this short scope, so the lock is not held while the file is
        // read and parsed.
        std::lock_guard<std::mutex> guard(hooks().lock);
        people = hooks().people;
    }
    if (!people) {
        people.emplace();
        const std::string path = NSUserDefaults::standardUserDefaults()->stringForKey(ABAddressBookVCardFileKey);
        if (!path.empty()) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // A file that could not be opened leaves the stream failed, and the book then has no
            // people.
            if (in) *people = ABPeopleFromVCardText(text.str());
        }
    }
    for (auto& person : *people) book->people_.push_back(std::make_shared<const ABPerson>(std::move(person)));
    return book;
}

void ABAddressBook::requestAccessWithCompletion(AccessCompletion completion) const {
    if (!completion) return;
    // The answer is fixed when the request is made; a later setAccessGranted() does not alter one
    // already queued.
    const bool answer = accessGranted();
    DispatchQueue::global()->async([completion = std::move(completion), answer] {
        completion(answer, answer ? nullptr : NSError::errorWithDomain("ABAddressBookErrorDomain", 1, {}));
    });
}

bool ABAddressBook::accessGranted() { return granted().load(); }

void ABAddressBook::setPeople(std::optional<std::vector<ABPerson>> people) {
    std::lock_guard<std::mutex> guard(hooks().lock);
    hooks().people = std::move(people);
}

void ABAddressBook::setAccessGranted(bool value) { granted() = value; }
