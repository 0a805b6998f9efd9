/*
 * Tests the launch-text inspector. `readInspectorArguments` parses `--lang`, `--windows`,
 * `--after` and the text after `--` into `InspectorOptions`. `inspectLaunchText` then renders
 * those options as indented JSON, showing every field, the extras, warnings, a description and,
 * with `--after`, a reset description. Further cases pin the exact refusal messages, the
 * shortest-float JSON numbers, and the batch mode. In batch mode, `splitBatchLine` turns one
 * tab-separated escaped line into arguments, and `batchRecord` frames one result.
 */
#include "params_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_cases.h"

namespace {

// Reports a parse failure as a non-fatal expectation together with its message, then renders
// whatever options were filled.
std::string inspect(const std::vector<std::string>& arguments) {
    InspectorOptions options;
    std::string error;
    EXPECT_TRUE(readInspectorArguments(arguments, options, error)) << error;
    return inspectLaunchText(options);
}

TEST(ParamsInspector, PrintsEveryFieldTheExtrasWarningsAndDescription) {
    // The arguments after `--` join with spaces into one launch text. The position tool here
    // yields id 7 and position (1, 2.5, 0.1); rotation stays zero and scale stays one. The
    // valueless -language gives an empty extra and the only warning.
    const std::string json = inspect(
        {"--lang", "es", "--windows", "77,4660", "--", "-product", "p\"q -positionTool poi,7,1,2.5,0.1,x",
         "-owner 4660 -t\\a b\x01\xe9 -language"});
    // Indented by two; bytes outside printable ASCII escaped as \u00XX.
    EXPECT_EQ(R"({
  "product": "p\"q",
  "state": "production",
  "language": "es",
  "defaultClient": "QUORVELMEET",
  "client": "QUORVELMEET",
  "title": "",
  "token": "",
  "scene": -1,
  "visitMode": 1,
  "positionTool": {
    "type": 1,
    "id": 7,
    "present": true,
    "path": "",
    "position": [
      1.0,
      2.5,
      0.1
    ],
    "rotation": [
      0.0,
      0.0,
      0.0
    ],
    "scale": [
      1.0,
      1.0,
      1.0
    ]
  },
  "owner": 4660,
  "extras": [
    [
      "product",
      "p\"q"
    ],
    [
      "positionTool",
      "poi,7,1,2.5,0.1,x"
    ],
    [
      "owner",
      "4660"
    ],
    [
      "t\\a",
      "b\u0001\u00e9"
    ],
    [
      "language",
      ""
    ]
  ],
  "warnings": [
    "Empty parameter: language"
  ],
  "description": "{product=p\"q,state=production,client=QUORVELMEET,visitMode=1,pt={type=1,id=7,path=,pos=(  1.00,  2.50,  0.10),rot=(  0.00,  0.00,  0.00),scl=(  1.00,  1.00,  1.00)}}"
}
)",
              json);
}

TEST(ParamsInspector, ResetCarriesOverAndDescribesBothRecords) {
    // The owner 5 and the empty cloud_instance extra come only from the `--after` text, yet they
    // appear in the printed record ahead of the main text's title extra. Scene 12 shows only in
    // the "current" half of the reset description.
    const std::string json = inspect({"--after", "-scene 12 -log_flags d -cloud_instance -owner 5", "--windows",
                                      "5", "--", "-title", "t"});
    EXPECT_NE(std::string::npos, json.find("\"owner\": 5,"));
    EXPECT_NE(std::string::npos, json.find("\"extras\": [\n    [\n      \"cloud_instance\",\n      \"\"\n    ],\n"
                                           "    [\n      \"title\",\n      \"t\"\n    ]\n  ]"));
    EXPECT_NE(std::string::npos,
              json.find("\"resetDescription\": \"current:{product=quorvelmeet,state=production,client=QUORVELMEET,"
                        "visitMode=1,scene=12} new:{product=quorvelmeet,state=production,client=QUORVELMEET,"
                        "visitMode=1}\"\n}\n"));
}

TEST(ParamsInspector, NoResetDescriptionWithoutAfter) {
    // Without `--after` the key is left out altogether rather than printed empty.
    EXPECT_EQ(std::string::npos, inspect({"--", "-a"}).find("resetDescription"));
}

struct BadArguments {
    std::vector<std::string> arguments;
    const char* error;
};

class ParamsInspectorArguments : public testing::TestWithParam<BadArguments> {};

TEST_P(ParamsInspectorArguments, AreRefused) {
    InspectorOptions options;
    std::string error;
    EXPECT_FALSE(readInspectorArguments(GetParam().arguments, options, error));
    EXPECT_EQ(GetParam().error, error);
}

// Each refused argument list with its exact message. Even an empty list is refused for lacking
// `--`. A handle list is refused for an empty item, trailing letters or a bare 0x prefix.
INSTANTIATE_TEST_SUITE_P(Cases, ParamsInspectorArguments, testing::Values(
    BadArguments{{}, "missing -- before the text"},
    BadArguments{{"-product", "x"}, "unknown option: -product"},
    BadArguments{{"--lang"}, "--lang needs a value"},
    BadArguments{{"--windows", "1,,2", "--", "x"}, "--windows takes handle numbers separated by commas: 1,,2"},
    BadArguments{{"--windows", "12ab", "--"}, "--windows takes handle numbers separated by commas: 12ab"},
    BadArguments{{"--windows", "0x", "--"}, "--windows takes handle numbers separated by commas: 0x"}));

TEST(ParamsInspectorArguments, TextAfterTheSeparatorIsJoinedBySpaces) {
    InspectorOptions options;
    std::string error;
    // 0x10 reads as 16, a leading zero stays decimal (010 is 10), and 4294967297 (2^32 + 1) wraps
    // to 1. A second `--` becomes part of the text.
    ASSERT_TRUE(readInspectorArguments({"--windows", "0x10,4294967297,010", "--", "-a", "--", "b"}, options, error));
    EXPECT_EQ("-a -- b", options.text);
    EXPECT_EQ((std::vector<uint32_t>{16, 1, 10}), options.windows);
    EXPECT_FALSE(options.reset);
}

// Floats print in the shortest form that reads back as the same float;
// infinities, which JSON cannot write, as null.
struct NumberCase {
    const char* parameter;
    const char* json;
};

class JsonNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(JsonNumber, IsTheShortestFormThatReadsBack) {
    // Puts the case's value as the first position coordinate. The next line then cuts the text
    // between the "position" opening bracket and the following comma.
    const std::string json = inspect({"--", std::string("-positionTool poi,1,") + GetParam().parameter + ",0,0"});
    const std::string position = "\"position\": [\n      ";
    const size_t at = json.find(position);
    ASSERT_NE(std::string::npos, at) << json;
    const size_t start = at + position.size();
    EXPECT_EQ(GetParam().json, json.substr(start, json.find(',', start) - start)) << json;
}

// Whole numbers keep ".0" and exponents print at least two digits. 16777217 has no float form and
// prints as 16777216. 0.333333343 shortens to 0.33333334. 1e39 overflows float to infinity and
// prints null.
INSTANTIATE_TEST_SUITE_P(Values, JsonNumber, testing::Values(
    NumberCase{"0", "0.0"}, NumberCase{"-0", "-0.0"}, NumberCase{"90", "90.0"}, NumberCase{"0.1", "0.1"},
    NumberCase{"-2.25", "-2.25"}, NumberCase{"1e20", "1e+20"}, NumberCase{"16777217", "1.6777216e+07"},
    NumberCase{"0.333333343", "0.33333334"}, NumberCase{"123456.7", "123456.7"}, NumberCase{"1.5e-7", "1.5e-07"},
    NumberCase{"1e39", "null"}));

// --- the batch mode's lines and records ----------------------------------------

struct BatchLineCase {
    const char* line;
    std::vector<std::string> arguments;
};

class BatchLine : public testing::TestWithParam<BatchLineCase> {};

TEST_P(BatchLine, SplitsAtTabsAndUndoesTheEscapes) {
    // Starting non-empty shows that the call replaces the vector's contents instead of appending.
    std::vector<std::string> arguments{"left over"};
    ASSERT_TRUE(splitBatchLine(GetParam().line, arguments));
    EXPECT_EQ(GetParam().arguments, arguments);
}

INSTANTIATE_TEST_SUITE_P(Lines, BatchLine, testing::Values(
    BatchLineCase{"", {""}}, BatchLineCase{"--\t", {"--", ""}}, BatchLineCase{"\t\t", {"", "", ""}},
    BatchLineCase{"--lang\tes\t--\t-scene 1", {"--lang", "es", "--", "-scene 1"}},
    BatchLineCase{"--\t-title\\ta\\n-scene\\t7", {"--", "-title\ta\n-scene\t7"}},
    BatchLineCase{"a\\rb\\\\t\\\\", {"a\rb\\t\\"}}, BatchLineCase{"\xe9\x01", {"\xe9\x01"}}));

TEST(BatchLine, RefusesABackslashThatEscapesNothing) {
    std::vector<std::string> arguments;
    // A backslash at the end, or one before a character other than t, n, r or backslash, makes the
    // whole line refused.
    for (const char* line : {"a\\", "a\\x", "\\\"", "--\t\\0"})
        EXPECT_FALSE(splitBatchLine(line, arguments)) << line;
}

TEST(BatchRecord, CountsTheBytesOfBothTexts) {
    // A record is "case", the first number, the byte counts of both texts, a line feed, and then
    // both texts back to back. The explicit lengths 16 and 14 keep embedded NULs: 11 header bytes
    // + 2 + 1 = 14.
    EXPECT_EQ(std::string("case 0 3 0\n{}\n"), batchRecord(0, "{}\n", ""));
    EXPECT_EQ(std::string("case 2 0 5\nusage", 16), batchRecord(2, "", "usage"));
    EXPECT_EQ(std::string("case 1 2 1\n\0\nx", 14), batchRecord(1, std::string("\0\n", 2), "x"));
}

}  // namespace
