/*
 * Tests the launch record: the text that describe writes, lookup and removal of extras, the
 * cloud-instance flag, what carryOver keeps for the next run, and how a reset parses into the very
 * record the product was handed. The reset test uses the LaunchParse fixture for its platform and
 * for untouched().
 */
#include "launch_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "command_line.h"
#include "launch_fields.h"
#include "launch_parse_fixture.h"

namespace {

using launch_test::LaunchParse;
using qm::LaunchParameters;

// describe appends to the string it is given, so starting from an empty one yields the description
// alone.
std::string description(const LaunchParameters& record) {
    std::string text;
    describe(record, text);
    return text;
}

// A point of interest with known numbers, for the checks of the pt group and of what carryOver
// drops.
void setPointOfInterest(LaunchParameters& record) {
    auto& pt = record.positionTool;
    pt.present = true;
    pt.type = 1;
    pt.id = 7;
    pt.position[0] = 1.0f;
    pt.position[1] = 2.0f;
    pt.position[2] = 3.0f;
}

// A default record shows only product, state, client and visitMode; scene, pt and token are left
// out.
TEST(Describe, NewApplicationRecord) {
    EXPECT_EQ("{product=quorvelmeet,state=production,client=QUORVELMEET,visitMode=1}",
              description(qm::defaultLaunchParameters()));
}

TEST(Describe, SceneAndPointOfInterest) {
    LaunchParameters record = qm::defaultLaunchParameters();
    record.scene = 12;
    setPointOfInterest(record);
    // Floats are printed six wide with two decimals, so 1.0f becomes "  1.00". Rotation defaults
    // to zeros and scale to ones.
    EXPECT_EQ("{product=quorvelmeet,state=production,client=QUORVELMEET,visitMode=1,scene=12,"
              "pt={type=1,id=7,path=,pos=(  1.00,  2.00,  3.00),rot=(  0.00,  0.00,  0.00),"
              "scl=(  1.00,  1.00,  1.00)}}",
              description(record));
}

struct SceneCase {
    int scene;
    bool shown;
};

class DescribeScene : public testing::TestWithParam<SceneCase> {};

TEST_P(DescribeScene, OnlyPositiveScenesAppear) {
    LaunchParameters record = qm::defaultLaunchParameters();
    record.scene = GetParam().scene;
    // The scene must be the last field, since a default record has no pt or token, and must show
    // its exact number, INT_MAX included.
    const bool shown = description(record).find(",scene=" + std::to_string(GetParam().scene) + "}") !=
                       std::string::npos;
    EXPECT_EQ(GetParam().shown, shown);
}

INSTANTIATE_TEST_SUITE_P(Values, DescribeScene,
                         testing::Values(SceneCase{-1, false}, SceneCase{0, false}, SceneCase{1, true},
                                         SceneCase{-5, false}, SceneCase{2147483647, true}));

TEST(Describe, PresentToolAtDefaultsAndTokenInFull) {
    LaunchParameters record("p", "s", "c");
    record.positionTool.present = true;
    record.token = "abc def,{}=";
    record.title = "not shown";
    record.language = "es";
    record.extras = {{"x", "not shown"}};
    // Title, language and extras never appear, while the token is printed as it is, commas and
    // braces included.
    EXPECT_EQ("{product=p,state=s,client=c,visitMode=1,pt={type=0,id=0,path=,pos=(  0.00,  0.00,  0.00),"
              "rot=(  0.00,  0.00,  0.00),scl=(  1.00,  1.00,  1.00)},token=abc def,{}=}",
              description(record));
}

TEST(Describe, AppendsAndGrowsForLongValues) {
    LaunchParameters record(std::string(5000, 'p'), "s", "c");
    record.positionTool.present = true;
    record.positionTool.path = std::string(3000, 'x');
    record.positionTool.scale[0] = 3.0e38f;
    std::string text = "current:";
    describe(record, text);
    // Position 0 proves the description was appended after "current:" and that the 5000-byte
    // product was not cut.
    EXPECT_EQ(0u, text.find("current:{product=" + std::string(5000, 'p') + ",state=s"));
    EXPECT_NE(std::string::npos, text.find("path=" + std::string(3000, 'x') + ",pos="));
    char huge[128];
    // The expected scale is built with the same format, since %6.2f of 3.0e38 is far wider than
    // six characters.
    std::snprintf(huge, sizeof huge, "scl=(%6.2f,  1.00,  1.00)}}", static_cast<double>(3.0e38f));
    EXPECT_NE(std::string::npos, text.find(huge));
    EXPECT_EQ('}', text.back());
}

TEST(Extras, FindIsExactAndRemoveTakesTheFirst) {
    LaunchParameters record = qm::defaultLaunchParameters();
    record.extras = {{"log_flags", "d"}, {"a", "1"}, {"a", "2"}, {"", "empty"}};
    ASSERT_NE(nullptr, record.findExtra("log_flags"));
    // Lookup is exact and case-sensitive: neither another case nor a prefix of the key matches,
    // and the empty key is a key like any other.
    EXPECT_EQ("d", *record.findExtra("log_flags"));
    EXPECT_EQ(nullptr, record.findExtra("LOG_FLAGS"));
    EXPECT_EQ(nullptr, record.findExtra("log_flag"));
    EXPECT_EQ("empty", *record.findExtra(""));

    // Only the first of the two "a" entries goes. A key with no match returns false and changes
    // nothing.
    EXPECT_TRUE(removeExtra(record, "a"));
    EXPECT_EQ((launch_test::Extras{{"log_flags", "d"}, {"a", "2"}, {"", "empty"}}), record.extras);
    EXPECT_FALSE(removeExtra(record, "A"));
    EXPECT_EQ(3u, record.extras.size());
}

TEST(Extras, CloudInstanceWithAnyValue) {
    LaunchParameters record = qm::defaultLaunchParameters();
    EXPECT_FALSE(record.isCloudInstance());
    record.extras = {{"Cloud_Instance", ""}};
    // Only the key "cloud_instance" in that exact case counts, and an empty value is enough.
    EXPECT_FALSE(record.isCloudInstance());
    record.extras.emplace_back("cloud_instance", "");
    EXPECT_TRUE(record.isCloudInstance());
}

TEST(CarryOver, KeepsIdentityOwnerAndExtrasAndStartsTheRunOver) {
    LaunchParameters current("prod", "beta", "C1");
    current.defaultClient = "C0";
    current.language = "es";
    current.title = "t";
    current.token = "k";
    current.scene = 4;
    current.visitMode = 3;
    setPointOfInterest(current);
    current.positionTool.path = "p";
    current.positionTool.ownerNotify = [](const void*) {};
    current.owner = qm::windowHandleFromNumber(0x1234);
    current.extras = {{"positionTool", "a"}, {"scene", "4"}, {"x", "1"},
                      {"positionTool", "b"}, {"cloud_instance", ""}};

    // Product, state, language, defaultClient, client and owner survive, with 0x1234 showing as
    // 4660. Title, token, scene, visitMode and the point of interest go back to their defaults.
    const LaunchParameters next = qm::carryOver(current);
    launch_test::expectFields(next, qm::defaultLaunchParameters(),
                              {{"product", "prod"}, {"state", "beta"}, {"language", "es"},
                               {"defaultClient", "C0"}, {"client", "C1"}, {"owner", "4660"}},
                              "carryOver");
    EXPECT_EQ(nullptr, next.positionTool.ownerNotify);
    // The scene entry and the first positionTool entry are dropped, while the later positionTool
    // entry and the other extras stay in order.
    EXPECT_EQ((launch_test::Extras{{"x", "1"}, {"positionTool", "b"}, {"cloud_instance", ""}}), next.extras);
}

TEST(Record, ANewRecordRemembersItsClient) {
    LaunchParameters record("p", "s", "c");
    launch_test::expectFields(record, qm::defaultLaunchParameters(),
                              {{"product", "p"}, {"state", "s"}, {"client", "c"}, {"defaultClient", "c"}},
                              "construction");
}

// What a reset does to the host's one record: everything the reset text
// names is taken, the rest is carried over or starts over, and the record
// the product library was handed keeps its address.
TEST_F(LaunchParse, AResetTakesTheTextIntoTheSameRecord) {
    LaunchParameters record = qm::defaultLaunchParameters();
    qm::parseLaunchText(record, "-client C1 -title T -token k -scene 4 -visitMode 3 -positionTool poi,7 -owner 4660 "
                                "-cache_file f -x 1",
                        platform);
    record.positionTool.ownerNotify = [](const void*) {};
    const LaunchParameters* handedOver = &record;

    // Assigning carryOver's result into the existing record keeps the address the product library
    // was handed.
    record = qm::carryOver(record);
    qm::parseLaunchText(record, "-scene 9 -cache_path p", platform);

    EXPECT_EQ(handedOver, &record);
    // Client and owner come from before the reset and scene from the reset text, while every other
    // field matches untouched().
    launch_test::expectFields(record, untouched(),
                              {{"client", "C1"}, {"owner", "4660"}, {"scene", "9"}}, "reset");
    EXPECT_EQ(nullptr, record.positionTool.ownerNotify);
    EXPECT_EQ((launch_test::Extras{{"cache_file", "f"}, {"scene", "9"}, {"cache_path", "p"}}), record.extras);
}

TEST(Record, ProductsCompareByExactBytes) {
    LaunchParameters a("quorvelmeet", "s1", "c1");
    LaunchParameters b("quorvelmeet", "s2", "c2");
    LaunchParameters c("QuorvelMeet", "s1", "c1");
    EXPECT_TRUE(qm::sameProduct(a, b));
    EXPECT_FALSE(qm::sameProduct(a, c));
    // sameProduct ignores state and client but compares the product's bytes exactly, so another
    // case or a longer name counts as another product.
    EXPECT_FALSE(qm::sameProduct(a, LaunchParameters("quorvelmeet2", "s1", "c1")));
}

}  // namespace
