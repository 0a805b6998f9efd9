// The journal an updater reads back to finish or undo an update stopped
// half-way. It lies where only administrators can write, but what the
// privileged updaters parse must never fault, whatever the bytes.
#include <string>

#include "fuzz_support.h"
#include "update_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::inputText(data, size);
    UpdateJournal journal;
    std::string error;
    if (!parseJournal(text, journal, error)) {
        fuzz::require(!error.empty());
        return 0;
    }
    // What is understood names safe paths, each swap changes a file, and it
    // reads back as itself.
    fuzz::require(isManifestVersion(journal.version));
    for (const JournalEntry& entry : journal.entries) {
        fuzz::require(isSafeRelativePath(entry.path) && (entry.before.present || entry.after.present));
        fuzz::require(!entry.after.present || entry.after.sha256.size() == kSha256Bytes);
    }
    UpdateJournal again;
    fuzz::require(parseJournal(formatJournal(journal), again, error));
    fuzz::require(formatJournal(again) == formatJournal(journal));
    return 0;
}
