/*
 * Tests three guards on text that reaches logs or the shell. withTokensHidden masks token values
 * in command lines and launch links, isOpenableDownloadPage accepts only plain web addresses, and
 * cappedForLog shortens long values.
 */
#include "download_page.h"
#include "logged_text.h"

#include <gtest/gtest.h>

namespace {

struct HiddenCase {
    const char* text;
    const char* logged;
};

class TokensInLogs : public testing::TestWithParam<HiddenCase> {};

TEST_P(TokensInLogs, AreHidden) {
    EXPECT_EQ(GetParam().logged, withTokensHidden(GetParam().text));
}

// Each value after a -token key or a token= query key becomes "(hidden)", whether it is
// double-quoted, tab-separated, repeated, or inside a logged quoted -cmd. The text around it,
// closing apostrophes and spacing included, stays as it was. Keys that only contain the word, and
// a -token with nothing after it, are left alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, TokensInLogs,
    testing::Values(
        HiddenCase{"-token s3cret -scene 2", "-token (hidden) -scene 2"},
        HiddenCase{"\"C:\\Q\\quorvelmeet.exe\" -scene 2 -token s3cret",
                   "\"C:\\Q\\quorvelmeet.exe\" -scene 2 -token (hidden)"},
        // As the service logs -cmd, and as the elevated updater's parameter text ends.
        HiddenCase{"'\"C:\\Q\\q.exe\" -token s3cret'", "'\"C:\\Q\\q.exe\" -token (hidden)'"},
        HiddenCase{"-cmd 'q.exe -token s3cret -title T'", "-cmd 'q.exe -token (hidden) -title T'"},
        // A logged -cmd whose first parameter is the token: the key follows the apostrophe.
        HiddenCase{"-cmd '-token s3cret -title T'", "-cmd '-token (hidden) -title T'"},
        HiddenCase{"'-token s3cret'", "'-token (hidden)'"},
        HiddenCase{"-token \"two words\" -x 1", "-token (hidden) -x 1"},
        HiddenCase{"-token\t\ts3cret", "-token\t\t(hidden)"},
        HiddenCase{"-token it's'mine -x", "-token (hidden) -x"},
        HiddenCase{"-token a -token b", "-token (hidden) -token (hidden)"},
        HiddenCase{"q.exe quorvelmeet://launch?scene=2&token=s3cret&title=T",
                   "q.exe quorvelmeet://launch?scene=2&token=(hidden)&title=T"},
        HiddenCase{"'q.exe quorvelmeet://launch?token=s3cret'", "'q.exe quorvelmeet://launch?token=(hidden)'"},
        HiddenCase{"q://open?a=1&amp;token=s3cret", "q://open?a=1&amp;token=(hidden)"},
        // Other keys that merely contain the word stay.
        HiddenCase{"-tokens 3 -mytoken x -title -token", "-tokens 3 -mytoken x -title -token"},
        HiddenCase{"q://launch?mytoken=x", "q://launch?mytoken=x"},
        HiddenCase{"", ""}));

struct PageCase {
    const char* url;
    bool opened;
};

class DownloadPage : public testing::TestWithParam<PageCase> {};

TEST_P(DownloadPage, OnlyAPlainWebAddressIsOpened) {
    EXPECT_EQ(GetParam().opened, isOpenableDownloadPage(GetParam().url)) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, DownloadPage,
    testing::Values(PageCase{"https://example.com/download", true}, PageCase{"http://example.com/d?v=1&x=%20", true},
                    PageCase{"HTTPS://EXAMPLE.COM/", true}, PageCase{"https://", false}, PageCase{"", false},
                    PageCase{"file:///C:/Windows/System32/calc.exe", false},
                    PageCase{"C:\\Windows\\notepad.exe", false}, PageCase{"calc", false},
                    PageCase{"ms-settings:", false}, PageCase{"\\\\server\\share\\x.exe", false},
                    PageCase{" https://example.com", false}, PageCase{"https://example.com/a b", false},
                    PageCase{"https://example.com/\"x", false}, PageCase{"https://example.com/'x", false},
                    PageCase{"https://example.com/\tx", false}, PageCase{"https://example.com/\x7f", false},
                    PageCase{"https://example.com/\n", false}, PageCase{"httpsx://example.com", false}));

// Values any user chose reach the privileged updaters' log capped.
TEST(LoggedText, CapsLongValuesAndSaysTheirLength) {
    EXPECT_EQ("short", cappedForLog("short"));
    // A value of exactly kLoggedValueMaxBytes is kept whole. A 5000-byte value is cut to that
    // limit and followed by its full length.
    const std::string limit(kLoggedValueMaxBytes, 'a');
    EXPECT_EQ(limit, cappedForLog(limit));
    EXPECT_EQ(limit + "... (5000 bytes)", cappedForLog(limit + std::string(5000 - limit.size(), 'b')));
}

}  // namespace
