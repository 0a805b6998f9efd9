/*
 * Accepts an address only when its scheme is http or https in any case, something follows it, and
 * no byte is a blank, quote, apostrophe or control.
 */
#include "download_page.h"

#include <cctype>

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        // Only text is lowered, so each prefix must be lowercase.
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

bool isForbidden(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '"' || c == '\''; }

}  // namespace

bool isOpenableDownloadPage(const std::string& url) {
    const std::size_t scheme = startsWithNoCase(url, "https://") ? 8 : startsWithNoCase(url, "http://") ? 7 : 0;
    if (scheme == 0 || url.size() == scheme)
        return false;
    for (const char c : url) {
        if (isForbidden(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}
