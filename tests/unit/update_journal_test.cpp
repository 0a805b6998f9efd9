// The journal an updater writes before it swaps the first file of an update,
// as the next run reads it back: whatever is not a whole journal is refused.
#include <gtest/gtest.h>

#include "row_name.h"
#include "update_journal.h"

namespace {

// 64 hex digits is the text length of a SHA-256, and 'c' is a valid digit.
const std::string kHash(64, 'c');

std::string journalWith(const std::string& lines) {
    // The lines passed in must bring their own final line feed; CutShort leaves it off to be
    // refused.
    return std::string(kJournalHeader) + "\nversion 3\nwhen now\n" + lines;
}

TEST(UpdateJournal, ReadsWhatTheUpdaterWrites) {
    UpdateJournal written;
    written.version = "2.0.1";
    written.when = SwapTime::AtBoot;
    Bytes hash(kSha256Bytes, 7);
    // An empty side means the file is absent before or after the update, and a side's fields are
    // presence, size and hash.
    written.entries = {{"qo.dll", {true, 12, hash}, {true, 13, hash}},
                       {"sub\\added file.txt", {}, {true, 0, hash}},
                       {"dropped.dll", {true, 5, hash}, {}},
                       // Held open as the journal was made: its size alone.
                       {"held.dll", {true, 9, Bytes()}, {true, 10, hash}}};
    UpdateJournal read;
    std::string error;
    ASSERT_TRUE(parseJournal(formatJournal(written), read, error)) << error;
    EXPECT_EQ("2.0.1", read.version);
    EXPECT_EQ(SwapTime::AtBoot, read.when);
    ASSERT_EQ(4u, read.entries.size());
    EXPECT_EQ("sub\\added file.txt", read.entries[1].path);
    EXPECT_FALSE(read.entries[1].before.present);
    EXPECT_TRUE(read.entries[1].after.present);
    EXPECT_EQ(hash, read.entries[0].before.sha256);
    EXPECT_EQ(12u, read.entries[0].before.size);
    EXPECT_FALSE(read.entries[2].after.present);
    EXPECT_TRUE(read.entries[3].before.present);
    EXPECT_TRUE(read.entries[3].before.sha256.empty());
    // Formatting what was read must give the same text again, which shows nothing was dropped or
    // changed.
    EXPECT_EQ(formatJournal(written), formatJournal(read));
}

struct BadJournal {
    const char* name;
    std::string text;
};

// Makes failure output show the case name instead of dumping the journal text.
void PrintTo(const BadJournal& row, std::ostream* out) { *out << row.name; }

class RefusedJournal : public testing::TestWithParam<BadJournal> {};

TEST_P(RefusedJournal, IsNoJournal) {
    UpdateJournal journal;
    std::string error;
    EXPECT_FALSE(parseJournal(GetParam().text, journal, error));
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedJournal,
    testing::Values(BadJournal{"Empty", ""},
                    BadJournal{"CutShort", journalWith("file 1 " + kHash + " 1 " + kHash + " qo.dll")},
                    BadJournal{"NoWhen", std::string(kJournalHeader) + "\nversion 3\n"},
                    BadJournal{"OtherHeader", "qm-update-journal 2\nversion 3\nwhen now\n"},
                    BadJournal{"BadVersion", std::string(kJournalHeader) + "\nversion 3.x\nwhen now\n"},
                    BadJournal{"BadWhen", std::string(kJournalHeader) + "\nversion 3\nwhen later\n"},
                    BadJournal{"UnknownLine", journalWith("move a b\n")},
                    BadJournal{"NeitherSide", journalWith("file - - - - qo.dll\n")},
                    BadJournal{"UnreadUpdateFile", journalWith("file - - 1 ? qo.dll\n")},
                    BadJournal{"ShortHash", journalWith("file 1 abc 1 " + kHash + " qo.dll\n")},
                    BadJournal{"HalfAbsent", journalWith("file 1 - 1 " + kHash + " qo.dll\n")},
                    BadJournal{"ClimbingPath", journalWith("file - - 1 " + kHash + " ..\\qo.dll\n")},
                    BadJournal{"AbsolutePath", journalWith("file - - 1 " + kHash + " C:\\qo.dll\n")},
                    BadJournal{"RepeatedPath", journalWith("file - - 1 " + kHash + " qo.dll\nfile - - 1 " + kHash +
                                                           " QO.dll\n")}),
    RowName());

}  // namespace
