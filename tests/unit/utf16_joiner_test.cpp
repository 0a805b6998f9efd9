// Typed UTF-16 units joined into whole characters: each sequence of units
// and the UTF-8 texts it hands out, in hex, one text per character.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "utf16_joiner.h"

namespace {

// The name also names the generated test through the lambda at the end of the instantiation, so it
// must hold only characters a test name allows.
struct JoinCase {
    const char* name;
    std::vector<char16_t> units;
    std::vector<std::string> texts;  // hex of each text handed out
};

// Each byte goes through unsigned char, so bytes of 0x80 and above print as two digits rather than
// a negative value; é's two bytes give c3a9. digits holds two digits and the terminator.
std::string hexOf(const std::string& text) {
    std::string hex;
    for (unsigned char byte : text) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

class Utf16JoinerTable : public testing::TestWithParam<JoinCase> {};

// One joiner keeps its state across every push of a case, and each push hands out zero, one or
// more texts.
TEST_P(Utf16JoinerTable, HandsOutWholeCharacters) {
    Utf16Joiner joiner;
    std::vector<std::string> texts;
    for (char16_t unit : GetParam().units) {
        for (const std::string& text : joiner.push(unit))
            texts.push_back(hexOf(text));
    }
    EXPECT_EQ(GetParam().texts, texts);
}

// The UTF-8 bytes of U+FFFD, as the ReplacementItself row confirms.
const std::string kReplacement = "efbfbd";

// A high half yields nothing until the next unit; if that unit is not a low half, a replacement
// comes out first and the unit is then taken on its own, as in HighThenHigh. NUL hands out an
// empty text, not a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16JoinerTable,
    testing::Values(
        JoinCase{"Ascii", {u'a', u'Z'}, {"61", "5a"}},
        JoinCase{"TwoBytes", {0x00E9}, {"c3a9"}},
        JoinCase{"ThreeBytes", {0x20AC}, {"e282ac"}},
        JoinCase{"LastOfThePlane", {0xFFFF}, {"efbfbf"}},
        JoinCase{"Nul", {0x0000}, {""}},
        JoinCase{"Backspace", {0x0008}, {"08"}},
        // U+1F600, an emoji: one character of four bytes.
        JoinCase{"SurrogatePair", {0xD83D, 0xDE00}, {"f09f9880"}},
        JoinCase{"FirstOfThePlanes", {0xD800, 0xDC00}, {"f0908080"}},
        JoinCase{"LastOfThePlanes", {0xDBFF, 0xDFFF}, {"f48fbfbf"}},
        JoinCase{"PairsInARow", {0xD83D, 0xDE00, 0xD840, 0xDC0B}, {"f09f9880", "f0a0808b"}},
        JoinCase{"HighWaitsForItsLowHalf", {0xD83D}, {}},
        JoinCase{"LoneLow", {0xDE00}, {kReplacement}},
        JoinCase{"LowThenHigh", {0xDE00, 0xD83D, 0xDE00}, {kReplacement, "f09f9880"}},
        JoinCase{"HighThenCharacter", {0xD83D, u'a'}, {kReplacement, "61"}},
        JoinCase{"HighThenHigh", {0xD83D, 0xD83D, 0xDE00}, {kReplacement, "f09f9880"}},
        JoinCase{"HighThenNul", {0xD83D, 0x0000}, {kReplacement, ""}},
        JoinCase{"ReplacementItself", {0xFFFD}, {kReplacement}}),
    [](const testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

}  // namespace
