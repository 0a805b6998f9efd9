#pragma once
// What an updater writes down before it swaps the first file of an update,
// so that a run stopped at any step (killed, the power gone) leaves an
// installation the next run makes exactly the previous release or exactly
// the new one. It lies in the update's work folder, which only
// administrators and the system can list or open, and reads:
//
//   qm-update-journal 1
//   version 1.5.0
//   when now
//   file 1234 <sha-256> 1300 <sha-256> qo.dll
//   file - - 42 <sha-256> sub\added.txt
//   file 77 <sha-256> - - dropped.dll
//
// `version` is the update's; `when` is "now" (the updater swaps the files
// itself) or "boot" (the system swaps them as it starts, because a running
// program held one). Each file line gives the installed file's size and
// SHA-256 before the update ("-" when there was none; a file that was held
// open while its entry was made has its size and "?" for its hash), then
// the update's ("-" when the update drops the file), then the path relative
// to the installation folder. The update is committed when the version it
// names is the recorded one (update_floor.h): it is then finished, never
// undone; otherwise it is undone.
#include <string>
#include <string_view>
#include <vector>

#include "update_manifest.h"

constexpr char kJournalHeader[] = "qm-update-journal 1";

// One side of a swap: a file as it was or as the update has it.
struct JournalFile {
    bool present = false;
    std::uint64_t size = 0;
    Bytes sha256;  // empty when it could not be read (a held file)
};

struct JournalEntry {
    std::string path;
    JournalFile before;
    JournalFile after;
};

enum class SwapTime { Now, AtBoot };

struct UpdateJournal {
    std::string version;
    SwapTime when = SwapTime::Now;
    std::vector<JournalEntry> entries;
};

std::string formatJournal(const UpdateJournal& journal);

// Strict, like the manifest's: false, with the reason, for anything else.
bool parseJournal(std::string_view text, UpdateJournal& journal, std::string& error);
