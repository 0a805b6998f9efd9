/*
 * Reads the updater log into level and text pairs, and finds or deletes the per-product log folder
 * and a temporary updater copy that the tests look at. readUpdaterLog splits each line, and
 * hasEntry and hasEntryStartingWith search its result. productUpdaterLogPath is built on
 * commonAppDataFolder, and removeProductLogFolder deletes what lies under that path.
 */
#include "updater_log_file.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <sstream>

#include "protected_log.h"
#include "test_files.h"
#include "updater_paths.h"

namespace {
constexpr int kLeadingFields = 5;  // date, time, process, thread, level
}

std::vector<UpdaterLogEntry> readUpdaterLog(const std::string& path) {
    std::vector<UpdaterLogEntry> entries;
    std::istringstream lines(readWholeFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::string::size_type at = 0;
        std::string::size_type levelStart = 0;
        int bars = 0;
        // Each pass remembers where a field starts and then moves past the bar that closes it. For
        // "d|t|p|th|WARN|msg", the fifth pass starts at 9 and leaves at at 14, so the level is
        // "WARN" and the text is "msg". Any later bars stay in the text.
        for (; bars < kLeadingFields && at != std::string::npos; ++bars) {
            levelStart = at;
            at = line.find('|', at);
            if (at != std::string::npos)
                ++at;
        }
        // A line with fewer than five bars runs at to npos before the loop ends.
        if (at == std::string::npos)
            entries.push_back({"?", line});
        else
            entries.push_back({line.substr(levelStart, at - 1 - levelStart), line.substr(at)});
    }
    return entries;
}

std::string commonAppDataFolder() {
    char folder[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE);
    return folder;
}

std::string productUpdaterLogPath(const std::string& product) {
    return updaterLogPath(commonAppDataFolder(), product.c_str());
}

void removeProductLogFolder(const std::string& product) {
    const std::string path = productUpdaterLogPath(product);
    if (path.empty())
        return;
    DeleteFileA(path.c_str());
    for (const char* previous : kPreviousUpdaterLogFileNames)
        DeleteFileA(fileInDirectory(directoryOfPath(path), previous).c_str());
    // The service's installation makes an (empty) staging folder beside it.
    RemoveDirectoryA(fileInDirectory(directoryOfPath(path), "staging").c_str());
    // RemoveDirectoryA removes only an empty directory, so the logs and the staging folder have to
    // go first.
    RemoveDirectoryA(directoryOfPath(path).c_str());
}

std::string temporaryUpdaterCopy() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    return fileInDirectory(temp, "qmUpdater.exe");
}

bool hasEntry(const std::vector<UpdaterLogEntry>& entries, const UpdaterLogEntry& wanted) {
    return std::find(entries.begin(), entries.end(), wanted) != entries.end();
}

bool hasEntryStartingWith(const std::vector<UpdaterLogEntry>& entries, const UpdaterLogEntry& wanted) {
    return std::any_of(entries.begin(), entries.end(), [&](const UpdaterLogEntry& entry) {
        // compare gives nonzero when the entry's text is shorter than the wanted text, and an
        // empty wanted text matches every entry of that level.
        return entry.level == wanted.level && entry.text.compare(0, wanted.text.size(), wanted.text) == 0;
    });
}
