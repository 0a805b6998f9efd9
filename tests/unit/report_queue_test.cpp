// The queue record as the sender writes and reads it, and the queue's
// bookkeeping: bounds, giving up, backoff, what is sent and what is asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "queue_record.h"
#include "queue_record_sample.h"
#include "report_queue.h"

namespace {

// A fixed clock makes every age, due time and backoff in these cases exact.
constexpr std::int64_t kNow = 1800000000;
constexpr std::int64_t kDay = 24 * 3600;

// Upper-case hex digits in the id, and every character the record escapes.
QueueRecord sampleRecord() {
    QueueRecord record = sampleQueueRecord();
    record.guid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    // Together with the failure text below, this line carries every character the record format
    // escapes, so the round trip exercises them all.
    record.description = "line one\r\nline two with a \\ backslash and key=value";
    record.decision = ReportDecision::Send;
    record.tries = 2;
    record.createdAt = kNow - 100;
    record.nextAttemptAt = kNow + 3600;
    record.lastFailure = "the collector answered 500 \"busy\"";
    return record;
}

TEST(QueueRecord, ReadsBackWhatWasWritten) {
    const QueueRecord record = sampleRecord();
    QueueRecord read;
    ASSERT_TRUE(parseQueueRecord(formatQueueRecord(record), read));
    // Formatting the parsed copy again must give identical text. That covers every field,
    // including the upper-case guid, not only those checked one by one below.
    EXPECT_EQ(formatQueueRecord(record), formatQueueRecord(read));
    EXPECT_EQ(record.description, read.description);
    EXPECT_EQ(ReportDecision::Send, read.decision);
    EXPECT_EQ(2u, read.tries);
    EXPECT_EQ(kNow + 3600, read.nextAttemptAt);
    EXPECT_EQ("the collector answered 500 \"busy\"", read.lastFailure);
}

TEST(QueueRecord, RefusesWhatTheSenderDoesNotWrite) {
    const std::string good = formatQueueRecord(sampleRecord());
    // Replaces the first occurrence of from. Each from used below must occur in the good text, or
    // `find` returns npos and `replace` throws.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    // Length cases overshoot each limit: the failure becomes kMaxRecordTextBytes fives plus the
    // rest of its line, and the e-mail is one byte past its limit. Number cases refuse a sign, a
    // leading zero, 2^32 for a 32-bit count and twenty digits for a time.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"another header", replaced("queue 1", "queue 2")},
        {"no line end at the end", good.substr(0, good.size() - 1)},
        {"a missing key", replaced("tries=2\n", "")},
        {"an over-long failure", replaced("500", std::string(kMaxRecordTextBytes, '5'))},
        {"a repeated key", good + "tries=3\n"},
        {"an unknown key", good + "command=calc\n"},
        {"a line without =", good + "junk\n"},
        {"a bad escape", replaced("\\\\ backslash", "\\x backslash")},
        {"an escape at the end", replaced("key=value", "value\\")},
        {"a short guid", replaced("70867728950E", "70867728950")},
        {"a guid with a path", replaced("0F8FAD5B", "..\\..\\x")},
        {"an address of its own", good + "url=https://elsewhere.example/\n"},
        {"an unknown decision", replaced("decision=send", "decision=maybe")},
        {"a negative count", replaced("tries=2", "tries=-2")},
        {"a count with a leading zero", replaced("tries=2", "tries=02")},
        {"a count past 32 bits", replaced("tries=2", "tries=4294967296")},
        {"a time past 64 bits", replaced("next=", "next=99999999999999999999")},
        {"an over-long description", replaced("line one", std::string(kMaxDescriptionBytes, 'd'))},
        {"an over-long e-mail", replaced("user@example.org", std::string(kMaxRecordTextBytes + 1, 'e'))},
        {"an over-long file", good + std::string(kMaxQueueRecordBytes, '#')},
    };
    for (const Case& c : cases) {
        QueueRecord read;
        EXPECT_FALSE(parseQueueRecord(c.text, read)) << c.what;
    }
}

// Builds a report with a record, created age seconds before kNow and due nextIn seconds after it.
// The defaults make it 1000 bytes, untried and due now.
QueuedReport queued(const std::string& folder, std::int64_t age, ReportDecision decision, std::uint64_t bytes = 1000,
                    std::uint32_t tries = 0, std::int64_t nextIn = 0) {
    QueuedReport report;
    report.folder = folder;
    report.hasRecord = true;
    report.record = sampleRecord();
    report.record.decision = decision;
    report.record.createdAt = kNow - age;
    report.record.tries = tries;
    report.record.nextAttemptAt = kNow + nextIn;
    report.bytes = bytes;
    return report;
}

// Sending and asking are both possible. keep names the report just made, which planning must leave
// in place even past the bounds.
QueueSituation situation(const std::string& keep = {}) {
    QueueSituation s;
    s.now = kNow;
    s.sendingAllowed = true;
    s.canAsk = true;
    s.keep = keep;
    return s;
}

using Names = std::vector<std::string>;

TEST(ReportQueue, KeepsTheNewestWithinCountAndBytes) {
    QueueLimits limits;
    limits.maxReports = 3;
    limits.maxBytes = 10000;
    std::vector<QueuedReport> reports;
    for (int i = 0; i < 5; ++i)
        reports.push_back(queued("r" + std::to_string(i), 100 * (5 - i), ReportDecision::Keep));
    EXPECT_EQ((Names{"r1", "r0"}), planQueue(reports, situation(), limits).remove) << "N+2 leave N, oldest first";

    // new 4000 + mid 3000 = 7000 fits in 10000, but adding old's 6000 would make 13000. So only
    // old goes, though the count of three is within bounds.
    reports = {queued("old", 300, ReportDecision::Keep, 6000), queued("mid", 200, ReportDecision::Keep, 3000),
               queued("new", 100, ReportDecision::Keep, 4000)};
    EXPECT_EQ((Names{"old"}), planQueue(reports, situation(), limits).remove) << "bytes, oldest first";
}

TEST(ReportQueue, TheReportJustMadeStaysEvenOverTheBounds) {
    QueueLimits limits;
    limits.maxReports = 1;
    limits.maxBytes = 1000;
    // The crash report alone is over the byte bound and fills the count of one, yet as the kept
    // report it stays and is asked about. That leaves only older to remove.
    const std::vector<QueuedReport> reports = {queued("older", 300, ReportDecision::Keep, 10),
                                               queued("crash", 100, ReportDecision::Undecided, 5000)};
    const QueuePlan plan = planQueue(reports, situation("crash"), limits);
    EXPECT_EQ((Names{"older"}), plan.remove);
    EXPECT_EQ((Names{"crash"}), plan.ask);
}

TEST(ReportQueue, GivesUpAfterTheTriesOrTheDays) {
    const QueueLimits limits;
    const std::vector<QueuedReport> reports = {
        queued("tried-out", 10, ReportDecision::Send, 1000, limits.maxTries),
        queued("one-try-left", 10, ReportDecision::Send, 1000, limits.maxTries - 1),
        queued("too-old", limits.maxAgeSeconds + 1, ReportDecision::Send),
        queued("just-in-time", limits.maxAgeSeconds, ReportDecision::Keep),
    };
    const QueuePlan plan = planQueue(reports, situation(), limits);
    EXPECT_EQ((Names{"tried-out", "too-old"}), plan.remove);
    EXPECT_EQ((Names{"one-try-left"}), plan.send);
}

TEST(ReportQueue, AFolderWithoutRecordGoesOnlyWhenStale) {
    const QueueLimits limits;
    QueuedReport writing;
    writing.folder = "being-written";
    // 60 seconds is within the grace for a record still being written; stale is one second past
    // it.
    writing.folderTime = kNow - 60;
    QueuedReport stale;
    stale.folder = "stale";
    stale.folderTime = kNow - limits.unfinishedGraceSeconds - 1;
    const QueuePlan plan = planQueue({writing, stale}, situation(), limits);
    EXPECT_EQ((Names{"stale"}), plan.remove);
    EXPECT_TRUE(plan.send.empty() && plan.ask.empty());
}

TEST(ReportQueue, SendsWhatIsDueAndAsksWhereItCan) {
    const QueueLimits limits;
    const std::vector<QueuedReport> reports = {
        queued("due", 10, ReportDecision::Send, 1000, 1, 0),
        queued("later", 20, ReportDecision::Send, 1000, 2, 3600),
        queued("undecided", 30, ReportDecision::Undecided),
        queued("kept", 40, ReportDecision::Keep),
    };
    QueuePlan plan = planQueue(reports, situation(), limits);
    EXPECT_EQ((Names{"due"}), plan.send);
    EXPECT_EQ((Names{"undecided"}), plan.ask);
    EXPECT_TRUE(plan.remove.empty());

    QueueSituation noDesktop = situation();
    noDesktop.canAsk = false;
    // Without a desktop only asking stops; sending goes on.
    plan = planQueue(reports, noDesktop, limits);
    EXPECT_EQ((Names{"due"}), plan.send);
    EXPECT_TRUE(plan.ask.empty());

    QueueSituation sendingOff = situation();
    sendingOff.sendingAllowed = false;
    // With sending off, these reports give an empty plan: nothing is sent, asked or removed.
    plan = planQueue(reports, sendingOff, limits);
    EXPECT_TRUE(plan.send.empty() && plan.ask.empty() && plan.remove.empty());
}

TEST(ReportQueue, BacksOffAfterTheFirstFailure) {
    QueueLimits limits;
    limits.firstBackoffSeconds = 3600;
    limits.maxBackoffSeconds = kDay;
    // The first try is due at once. From the second, the wait is firstBackoff * 2^(tries - 2), so
    // six tries wait 3600 * 16 = 57600. Seven would double to 115200 and are capped at a day, and
    // forty stay at the cap.
    const std::pair<std::uint32_t, std::int64_t> cases[] = {
        {1, 0}, {2, 3600}, {3, 7200}, {4, 14400}, {6, 57600}, {7, kDay}, {40, kDay}};
    for (const auto& c : cases)
        EXPECT_EQ(kNow + c.second, nextAttemptAfter(kNow, c.first, limits)) << c.first << " tries";
}

}  // namespace
