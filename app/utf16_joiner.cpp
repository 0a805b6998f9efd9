/*
 * Turns a stream of UTF-16 units into UTF-8 text, one character at a time. push pairs a waiting
 * high surrogate with the low surrogate that follows it, and turns any unpaired half into U+FFFD.
 * It then encodes each code point through utf8Of, which writes one to four bytes depending on the
 * code point's range.
 */
#include "utf16_joiner.h"

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string utf8Of(char32_t c) {
    std::string bytes;
    if (c < 0x80) {
        // U+0000 yields an empty string instead of a NUL byte, so push never hands a NUL out as a
        // character.
        if (c != 0)
            bytes += static_cast<char>(c);
    } else if (c < 0x800) {
        bytes += static_cast<char>(0xC0 | (c >> 6));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes += static_cast<char>(0xE0 | (c >> 12));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (c >> 18));
        bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
    return bytes;
}

}  // namespace

std::vector<std::string> Utf16Joiner::push(char16_t unit) {
    std::vector<std::string> characters;
    if (pendingHigh_ != 0 && isLowSurrogate(unit)) {
        // Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which utf8Of
        // encodes as F0 9F 98 80.
        const char32_t joined = 0x10000 + ((char32_t{pendingHigh_} - 0xD800) << 10) + (char32_t{unit} - 0xDC00);
        pendingHigh_ = 0;
        characters.push_back(utf8Of(joined));
        return characters;
    }
    if (pendingHigh_ != 0) {
        characters.push_back(utf8Of(kReplacementCharacter));
        pendingHigh_ = 0;
    }
    if (isHighSurrogate(unit))
        pendingHigh_ = unit;
    else
        characters.push_back(utf8Of(isLowSurrogate(unit) ? kReplacementCharacter : char32_t{unit}));
    return characters;
}
