#pragma once
// Reading the updater log as the hand-off writes it (every layout field,
// bar-separated), and the per-product log folders the tests use.
#include <string>
#include <vector>

struct UpdaterLogEntry {
    std::string level;  // WARN or ERROR
    std::string text;
    bool operator==(const UpdaterLogEntry& other) const {
        return level == other.level && text == other.text;
    }
};

// The lines of the file, each split after its five leading fields; a line
// without them is kept whole as its text with the level "?".
std::vector<UpdaterLogEntry> readUpdaterLog(const std::string& path);

bool hasEntry(const std::vector<UpdaterLogEntry>& entries, const UpdaterLogEntry& wanted);
// An entry of that level whose text starts with the wanted one's.
bool hasEntryStartingWith(const std::vector<UpdaterLogEntry>& entries, const UpdaterLogEntry& wanted);

std::string commonAppDataFolder();
// <common application data>\Quorvel\<product>\qmUpdater.log
std::string productUpdaterLogPath(const std::string& product);
// Removes the product's log folder and the logs in it.
void removeProductLogFolder(const std::string& product);

// Where a copy of the updater in the temporary folder would lie: the host
// never makes one, but a program of its user may have put one there.
std::string temporaryUpdaterCopy();
