/*
 * Tests `localizedText`, which maps a language code and a message number to a fixed text. A
 * parameter table pins the lookup rules: the language chosen, the English fallback, and the
 * generic text for numbers outside the catalogue. A second test compares every row against a
 * tab-separated reference file found through the `QM_TEST_DATA` environment variable. A last test
 * checks that every text of numbers 0 through 43 holds only printable ASCII and line feeds.
 */
#include "message_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The generic pair is what any number outside the catalogue returns; the wait pair is message 30,
// used to probe the language rules.
const char* const kSpanishGeneric =
    "Ha ocurrido un error durante la instalacion.\nPor favor, vuelva a repetir el proceso.";
const char* const kEnglishGeneric =
    "An error has occurred during the installation.\nPlease try again.";
const char* const kSpanishWait =
    "Por favor, espera mientras arranca la aplicacion.\nTu anti-virus esta verificando los archivos...";
const char* const kEnglishWait =
    "Please wait; the application is now launching.\nYour anti-virus software is analyzing the files...";

// One lookup row: a language code that may be null, a message number, and the exact text expected
// back.
struct LookupCase {
    const char* language;
    int32_t number;
    const char* expected;
};

class CatalogueLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(CatalogueLookup, GivesTheTextOfItsRule) {
    const LookupCase& c = GetParam();
    EXPECT_STREQ(c.expected, localizedText(c.language, c.number));
}

// Only the exact code "es" gives Spanish; "spa", upper case, a region suffix, empty and null all
// give English. Numbers 0, 44, 99, -1 and INT32_MIN give the generic text of the chosen language.
INSTANTIATE_TEST_SUITE_P(Rules, CatalogueLookup, testing::Values(
    LookupCase{"es", 30, kSpanishWait},
    LookupCase{"en", 30, kEnglishWait},
    LookupCase{"fr", 30, kEnglishWait},     // unknown language falls back to English
    LookupCase{"", 30, kEnglishWait},
    LookupCase{nullptr, 30, kEnglishWait},  // no language at all
    LookupCase{"ES", 30, kEnglishWait},     // codes are case-sensitive
    LookupCase{"EN", 30, kEnglishWait},
    LookupCase{"es-ES", 30, kEnglishWait},  // no regional forms
    LookupCase{"spa", 6, "Warning"},
    LookupCase{"es", 5, "Error"},
    LookupCase{"en", 5, "Error"},
    LookupCase{"es", 6, "Atencion"},
    LookupCase{"es", 0, kSpanishGeneric},
    LookupCase{"fr", 0, kEnglishGeneric},
    LookupCase{"en", 99, kEnglishGeneric},
    LookupCase{"es", 44, kSpanishGeneric},
    LookupCase{"fr", 41, "Send"},
    LookupCase{"es", 41, "Enviar"},
    LookupCase{"es", -1, kSpanishGeneric},
    LookupCase{"es", INT32_MIN, kSpanishGeneric},
    LookupCase{nullptr, 0, kEnglishGeneric}));

// Turns each backslash followed by 'n' into a line feed and copies every other byte unchanged, so
// "a\nb" written literally in the file becomes "a", line feed, "b". A lone backslash at the end is
// kept as it is.
std::string unescapeLineFeeds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The texts are the contract with the users: every row against a copy kept
// apart from the code.
TEST(Catalogue, EveryRowMatchesTheReferenceCopy) {
    // The runner must set this variable; the assertion stops the test at once when it is absent.
    const char* dataDir = std::getenv("QM_TEST_DATA");
    ASSERT_NE(nullptr, dataDir);
    std::ifstream reference(std::string(dataDir) + "/catalogue.tsv");
    ASSERT_TRUE(reference.is_open());

    int rows = 0;
    std::string line;
    while (std::getline(reference, line)) {
        // Blank lines and lines starting with '#' are comments in the reference file.
        if (line.empty() || line[0] == '#')
            continue;
        // A row is number, tab, language, tab, text. With no tab at all, tab1 is npos and tab1 + 1
        // wraps to 0, so the second search also fails and the assertion below catches it.
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(std::string::npos, tab2) << line;
        // A number field that does not parse makes `std::stoi` throw, which fails the test.
        const int number = std::stoi(line.substr(0, tab1));
        const std::string language = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string text = unescapeLineFeeds(line.substr(tab2 + 1));
        EXPECT_EQ(text, localizedText(language.c_str(), number)) << number << " " << language;
        ++rows;
    }
    // Counting rows makes a truncated reference file fail even when every row it still holds
    // matches.
    EXPECT_EQ(88, rows);  // 43 messages and the generic text, in two languages
}

TEST(Catalogue, TextsArePlainAscii) {
    for (const char* language : {"en", "es"}) {
        // The check allows line feed and bytes 0x20 through 0x7E, so tabs, carriage returns and
        // any byte above 0x7E fail it.
        for (int32_t number = 0; number <= 43; ++number) {
            for (const char* c = localizedText(language, number); *c; ++c)
                EXPECT_TRUE(*c == '\n' || (*c >= 0x20 && *c < 0x7F)) << number;
        }
    }
}

}  // namespace
