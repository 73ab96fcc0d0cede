/*
 * Remembers the value a variable had before its first change, so that the destructor can put it
 * back; nullopt marks one that did not exist and is unset again.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/ns_locale.h"

// Sets environment variables (and the locale) for one test and restores them afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    // A copy would restore the same variables a second time.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        if (localeChanged_) NSLocale::setCurrentLocaleIdentifier("");
    }

    void set(const std::string& name, const char* value) {
        // Only the first change of a name is recorded: setting A and then B still restores the
        // value from before A.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            // The text is copied because a later setenv may invalidate the pointer from getenv.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name.c_str(), value, 1);
        else unsetenv(name.c_str());
    }
    void setLocale(const std::string& identifier) {
        localeChanged_ = true;
        NSLocale::setCurrentLocaleIdentifier(identifier);
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
    bool localeChanged_ = false;
};
