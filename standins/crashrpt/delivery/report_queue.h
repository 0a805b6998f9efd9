#pragma once
// The queue of reports not yet delivered, one folder each in the user's
// report folder: which go, which are sent now, which are asked about, and
// when a failed delivery is tried again. Pure bookkeeping: the sender lists
// the folders and carries the plan out.
#include <cstdint>
#include <string>
#include <vector>

#include "queue_record.h"

struct QueueLimits {
    std::size_t maxReports = 5;                         // folders kept, the newest
    std::uint64_t maxBytes = 1024ull * 1024 * 1024;     // their files together
    std::uint32_t maxTries = 8;                         // failed deliveries, then given up
    std::int64_t maxAgeSeconds = 30 * 24 * 3600;        // then given up, delivered or not
    std::int64_t firstBackoffSeconds = 3600;            // after the second failure; doubles
    std::int64_t maxBackoffSeconds = 24 * 3600;
    std::int64_t unfinishedGraceSeconds = 24 * 3600;    // a folder with no record yet
};

struct QueuedReport {
    std::string folder;        // its name in the report folder
    bool hasRecord = false;    // false: no readable queue.txt (being written, or damaged)
    QueueRecord record;
    std::int64_t folderTime = 0;  // when the folder was made (for one without record)
    std::uint64_t bytes = 0;
};

struct QueuePlan {
    std::vector<std::string> remove;  // given up, or over the bounds
    std::vector<std::string> send;    // decided Send and due
    std::vector<std::string> ask;     // undecided, for a user who can be asked
};

struct QueueSituation {
    std::int64_t now = 0;
    bool sendingAllowed = true;   // false: the administrator keeps reports here
    bool canAsk = false;          // an interactive desktop to ask on
    std::string keep;             // a folder never removed for the bounds (the report just made)
};

QueuePlan planQueue(std::vector<QueuedReport> reports, const QueueSituation& situation, const QueueLimits& limits);

// When to try again after `tries` failed deliveries: at once (the next
// start) after the first, then firstBackoffSeconds, doubling, at most
// maxBackoffSeconds.
std::int64_t nextAttemptAfter(std::int64_t now, std::uint32_t tries, const QueueLimits& limits);
