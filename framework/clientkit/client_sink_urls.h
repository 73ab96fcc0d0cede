// The URLs a started track carries in its own URL's parameters: a redirect ("kzurl=", with its
// target "kzurltarget=") and a context window ("kzcontexturl=", with "kzcontextparams=",
// "kzcontextwidth=" and "kzcontextheight="). Each is searched in the track's URL, else in its
// persistent component's URL.
#pragma once

#include <optional>
#include <string>

struct QZClientRedirect {
    std::string url;
    std::optional<std::string> target;
};

// The text of the two that holds the key, if any.
std::optional<std::string> QZClientTextHolding(const std::string& trackURL, const std::string& componentURL,
                                               const char* pszKey);
std::optional<QZClientRedirect> QZClientRedirectURL(const std::string& trackURL, const std::string& componentURL);
std::optional<std::string> QZClientContextURL(const std::string& trackURL, const std::string& componentURL);
