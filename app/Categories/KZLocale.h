#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/ns_locale.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_number_formatter.h"
#include "platform/foundation/ns_object.h"

// The current locale's symbols, computed on first use and forgotten when the locale changes.
class KZLocale : public NSObject {
public:
    static std::shared_ptr<KZLocale> sharedLocale();

    KZLocale();
    ~KZLocale() override;

    NSLocale currentLocale() const { return NSLocale::currentLocale(); }
    // Not cached.
    std::string decimalSeparator() const;
    // What the locale's "h:m" pattern puts between hours and minutes; ":" when it gives nothing.
    std::string timeSeparator();
    std::string minusSign();
    std::string percentSymbol();
    // The first preferred language, else the current locale's language code.
    std::string languageCode();
    // The canonical language identifier of the current locale.
    std::string localeIdentifier();
    std::shared_ptr<NSNumberFormatter> numberFormatter();

    void currentLocaleDidChangeNotification(const NSNotification& notification);
    void observeNotifications(bool observe);

private:
    std::mutex mutex_;
    std::shared_ptr<NSNumberFormatter> numberFormatter_;
    std::optional<std::string> timeSeparator_;
    std::optional<std::string> languageCode_;
    std::optional<std::string> localeIdentifier_;
};
