#include "update_swap.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "file_bytes.h"
#include "link_safe_removal.h"
#include "trusted_security.h"
#include "unique_handle.h"
#include "update_journal.h"
#include "update_signature.h"
#include "updater_paths.h"

namespace {

constexpr char kJournalFileName[] = "journal.txt";
// Written whole, then moved over the journal: a journal is never half there.
constexpr char kJournalDraftName[] = "journal.new";
constexpr char kIncomingFolderName[] = "new";
constexpr char kPreviousFolderName[] = "old";
// Write-through makes the move return only once it is on disk, so a journal or a swapped file
// reported as moved is not lost with the power right after.
constexpr DWORD kMoveNow = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
// Delayed moves are only queued in the registry value below and happen as the system next starts;
// replace-existing lets them overwrite the installed file then.
constexpr DWORD kMoveAtBoot = MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT;
// Where the system keeps the moves it makes as it next starts.
constexpr char kSessionManagerKey[] = "System\\CurrentControlSet\\Control\\Session Manager";
// The value holds pairs of source and target names; swapsWaitForBoot searches it only as raw text.
constexpr char kPendingRenamesValue[] = "PendingFileRenameOperations";

// GetLastError is read when the string is built, so this must be called right after the failing
// call, before anything else can change the error.
std::string withError(const std::string& text) { return text + " (" + std::to_string(GetLastError()) + ")"; }

struct WorkPaths {
    explicit WorkPaths(const std::string& installation)
        : folder(installation),
          work(fileInDirectory(installation, kUpdateWorkFolderName)),
          journal(fileInDirectory(work, kJournalFileName)),
          draft(fileInDirectory(work, kJournalDraftName)),
          incoming(fileInDirectory(work, kIncomingFolderName)),
          previous(fileInDirectory(work, kPreviousFolderName)) {}

    std::string installed(const std::string& relative) const { return fileInDirectory(folder, relative.c_str()); }
    std::string incomingFile(const std::string& relative) const { return fileInDirectory(incoming, relative.c_str()); }
    std::string previousFile(const std::string& relative) const { return fileInDirectory(previous, relative.c_str()); }

    std::string folder;
    std::string work;
    std::string journal;
    std::string draft;
    std::string incoming;
    std::string previous;
};

void tell(const StepObserver& observer, const std::string& step) {
    if (observer)
        observer(step);
}

// exists counts a folder too; isFile is used where a directory at the path must not count as a
// replaced file lying in old\.
bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The folders on the way to `relative` below `folder`.
void createFoldersOf(const std::string& folder, const std::string& relative) {
    // Each backslash ends one more folder prefix: for a\b\c.dll it makes a, then a\b, below
    // folder, never the file itself. Failures, an existing folder included, are ignored; the later
    // write or move reports a folder that is really missing.
    for (std::size_t at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1))
        CreateDirectoryA(fileInDirectory(folder, relative.substr(0, at).c_str()).c_str(), nullptr);
}

// The file as it lies: absent, or its size and, when it can be read (no
// other program holds it without sharing), its SHA-256.
JournalFile describe(const std::string& path) {
    JournalFile file;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // A directory at the path counts as absent, so a folder standing where a file is expected
    // never matches a present entry.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return file;
    file.present = true;
    file.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Sharing only reading, the open fails while another process holds the file for writing; the
    // hash then stays empty while presence and size remain.
    const UniqueFileHandle opened(
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    Bytes contents;
    if (opened && readAll(opened.get(), file.size, contents) && !sha256Of(contents.data(), contents.size(), file.sha256))
        file.sha256.clear();
    return file;
}

// Whether the file lying there is the one `wanted` describes (its size
// alone when its hash could not be read as the journal was made).
bool isTheFile(const JournalFile& actual, const JournalFile& wanted) {
    // An absent wanted file matches only an absent one. A present one with no hash matches any
    // file of that size: wanted 4096 bytes without hash matches every 4096-byte file there. With a
    // hash, an unread actual hash fails.
    if (actual.present != wanted.present)
        return false;
    if (!wanted.present)
        return true;
    return actual.size == wanted.size && (wanted.sha256.empty() || actual.sha256 == wanted.sha256);
}

// The update's bytes as they will lie once written, which each entry's after state is later
// compared against.
JournalFile describeBytes(const Bytes& contents) {
    JournalFile file;
    file.present = true;
    file.size = contents.size();
    sha256Of(contents.data(), contents.size(), file.sha256);
    return file;
}

// Draft first, then a write-through move over the journal: a later run finds no journal, the
// earlier one, or the whole new one; false if either step fails.
bool writeJournal(const WorkPaths& paths, const UpdateJournal& journal) {
    const std::string text = formatJournal(journal);
    return writeWhole(paths.draft, Bytes(text.begin(), text.end())) &&
           MoveFileExA(paths.draft.c_str(), paths.journal.c_str(), kMoveNow);
}

bool readJournal(const WorkPaths& paths, UpdateJournal& journal, std::string& error) {
    const UniqueFileHandle file(
        CreateFileA(paths.journal.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size = {};
    Bytes contents;
    // The size is capped at eight times the manifest limit before reading, so a grown journal
    // cannot make the updater allocate without bound.
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > 8 * static_cast<LONGLONG>(kManifestMaxBytes) ||
        !readAll(file.get(), static_cast<std::uint64_t>(size.QuadPart), contents)) {
        error = withError("cannot read " + paths.journal);
        return false;
    }
    return parseJournal(std::string(contents.begin(), contents.end()), journal, error);
}

// Removes the work folder, following no link; false when something of it is
// left (a file in use).
bool removeWork(const WorkPaths& paths) {
    const RemovalOutcome removed = removeBelowWithoutFollowingLinks(paths.folder, {kUpdateWorkFolderName});
    // Removed and Absent both count as done; any other outcome means something of the folder
    // stayed.
    return removed == RemovalOutcome::Removed || removed == RemovalOutcome::Absent;
}

// Whether the system still holds moves into or out of the work folder for
// its next start.
bool swapsWaitForBoot(const WorkPaths& paths) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    const UniqueKey key(opened);
    DWORD size = 0;
    // The first query only learns the size; a missing or empty value means nothing waits for the
    // boot.
    if (RegQueryValueExA(key.get(), kPendingRenamesValue, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::string names(size, '\0');
    if (size == 0 || RegQueryValueExA(key.get(), kPendingRenamesValue, nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(&names[0]), &size) != ERROR_SUCCESS)
        return false;
    // The second query may report fewer bytes than the first, so the text is cut to what it
    // returned.
    names.resize(std::min<std::size_t>(size, names.size()));
    // Compared in lower case and with a trailing backslash, so only names inside the work folder
    // count, not a sibling folder whose name merely begins the same.
    return lowerCase(names).find(lowerCase(paths.work) + "\\") != std::string::npos;
}

// Whether every file is the update's, and every file it drops gone.
bool isTheUpdate(const WorkPaths& paths, const UpdateJournal& journal) {
    for (const JournalEntry& entry : journal.entries) {
        // A dropped file (after absent) must be gone; a new or replaced one must match its size
        // and hash.
        if (!isTheFile(describe(paths.installed(entry.path)), entry.after))
            return false;
    }
    return true;
}

// Undoes every swap: the update's file goes back to new\ (so that the same
// swaps can still be made, at the next boot), the replaced file back from
// old\, checked against the journal first. Safe to run again on what it
// left: a file already back is left alone. False, with what stopped it.
bool undo(const WorkPaths& paths, const UpdateJournal& journal, const StepObserver& observer, std::string& stuck) {
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
        const std::string installed = paths.installed(entry->path);
        const std::string incoming = paths.incomingFile(entry->path);
        const std::string previous = paths.previousFile(entry->path);
        const bool replacedFileAside = entry->before.present && isFile(previous);
        // In place only once what it replaced went aside (a file the update
        // leaves as it was is the update's file too).
        if (entry->after.present && (replacedFileAside || !entry->before.present) &&
            isTheFile(describe(installed), entry->after)) {
            createFoldersOf(paths.incoming, entry->path);
            if (!MoveFileExA(installed.c_str(), incoming.c_str(), kMoveNow)) {
                stuck = withError("cannot take back " + installed);
                return false;
            }
            tell(observer, "taken back " + entry->path);
        }
        if (replacedFileAside) {
            if (!isTheFile(describe(previous), entry->before)) {
                stuck = previous + " is not the file the journal names";
                return false;
            }
            // The move makes no folders, and the installed path's folders may be missing, so they
            // are made first.
            createFoldersOf(paths.folder, entry->path);
            if (!MoveFileExA(previous.c_str(), installed.c_str(), kMoveNow)) {
                stuck = withError("cannot put back " + installed);
                return false;
            }
            tell(observer, "put back " + entry->path);
        }
    }
    return true;
}

// Swaps each file in turn; false, with the file that could not be moved.
bool swapNow(const WorkPaths& paths, const UpdateJournal& journal, const StepObserver& observer, std::string& held) {
    for (const JournalEntry& entry : journal.entries) {
        const std::string installed = paths.installed(entry.path);
        if (entry.before.present) {
            if (!MoveFileExA(installed.c_str(), paths.previousFile(entry.path).c_str(), kMoveNow)) {
                held = withError(installed);
                return false;
            }
            tell(observer, "moved aside " + entry.path);
        }
        if (entry.after.present) {
            createFoldersOf(paths.folder, entry.path);
            if (!MoveFileExA(paths.incomingFile(entry.path).c_str(), installed.c_str(), kMoveNow)) {
                held = withError(installed);
                return false;
            }
            tell(observer, "moved in " + entry.path);
        }
    }
    return true;
}

// Asks the system for the same swaps as it next starts, before any program runs.
bool swapAtBoot(const WorkPaths& paths, const UpdateJournal& journal, const StepObserver& observer,
                std::string& error) {
    // The queued moves of one entry run in the order asked, aside first and then in, as in
    // swapNow. The folders are made now, since none are made at boot. A failure stops the loop;
    // moves queued before it stay queued.
    for (const JournalEntry& entry : journal.entries) {
        const std::string installed = paths.installed(entry.path);
        createFoldersOf(paths.folder, entry.path);
        if ((entry.before.present &&
             !MoveFileExA(installed.c_str(), paths.previousFile(entry.path).c_str(), kMoveAtBoot)) ||
            (entry.after.present &&
             !MoveFileExA(paths.incomingFile(entry.path).c_str(), installed.c_str(), kMoveAtBoot))) {
            error = withError("cannot have " + installed + " replaced as the system starts");
            return false;
        }
        tell(observer, "at boot " + entry.path);
    }
    return true;
}

// Only Finished turns into StillHeld when removal fails; Undone and the others keep their outcome
// and gain the in-use folder as detail.
Settled finished(const WorkPaths& paths, EarlierUpdate outcome, const StepObserver& observer) {
    if (!removeWork(paths))
        return {outcome == EarlierUpdate::Finished ? EarlierUpdate::StillHeld : outcome,
                "a file in " + paths.work + " is in use"};
    tell(observer, "work folder removed");
    return {outcome, std::string()};
}

// The work folder, which no user may list or open, with its two folders.
bool createWork(const WorkPaths& paths, std::string& error) {
    std::vector<BYTE> security = securityDescriptorOf(kUpdateWorkFolderSecurity);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.data(), FALSE};
    for (const std::string* folder : {&paths.work, &paths.incoming, &paths.previous}) {
        if (security.empty() || !CreateDirectoryA(folder->c_str(), folder == &paths.work ? &attributes : nullptr)) {
            error = withError("cannot make " + *folder);
            return false;
        }
    }
    return true;
}

}  // namespace

// Cases in order: no work folder; no journal; unreadable journal; version already recorded; a boot
// update still queued; a booted update whose files all match; everything else is undone. Recorded
// "2.0" with a boot journal for "2.1" and nothing queued reaches the file check.
Settled settleEarlierUpdate(const std::string& folder, const std::string& recordedVersion,
                            const VersionRecorder& record, const StepObserver& observer) {
    const WorkPaths paths(folder);
    if (!exists(paths.work))
        return {EarlierUpdate::None, std::string()};
    // Stopped before its journal was whole, nothing was swapped; with its
    // journal gone, it was finished but for what is left.
    if (!exists(paths.journal))
        return finished(paths, EarlierUpdate::Finished, observer);
    UpdateJournal journal;
    std::string error;
    if (!readJournal(paths, journal, error))
        return {EarlierUpdate::NotUndone, error};
    // An empty recorded version never matches, so the journal then decides.
    if (!recordedVersion.empty() && compareManifestVersions(journal.version, recordedVersion) == 0)
        return finished(paths, EarlierUpdate::Finished, observer);
    // A journal for swaps made at once never reaches these checks: its version was not recorded,
    // so it is undone.
    if (journal.when == SwapTime::AtBoot) {
        if (swapsWaitForBoot(paths))
            return {EarlierUpdate::WaitsForBoot, "version " + journal.version};
        // The boot made the swaps but nothing recorded the version; recording it here is the
        // commit.
        if (isTheUpdate(paths, journal)) {
            if (!record(journal.version, error))
                return {EarlierUpdate::NotUndone, error};
            tell(observer, "version recorded");
            return finished(paths, EarlierUpdate::Finished, observer);
        }
    }
    // Also reached by a booted update with a file that does not match; undo takes back whatever
    // did move.
    std::string stuck;
    if (!undo(paths, journal, observer, stuck))
        return {EarlierUpdate::NotUndone, stuck};
    return finished(paths, EarlierUpdate::Undone, observer);
}

Placement placeUpdate(const std::string& folder, const VerifiedUpdate& update, const UpdateManifest& installed,
                      bool swapFilesNow, const VersionRecorder& record, const StepObserver& observer) {
    const WorkPaths paths(folder);
    Placement result;
    // Any leftover work folder is removed first, so an earlier run must already be settled.
    if (!removeWork(paths)) {
        result.why = "cannot clear " + paths.work;
        return result;
    }
    if (!createWork(paths, result.why))
        return result;

    // The manifest goes with the files: the installation keeps the one it runs.
    std::vector<std::pair<std::string, const Bytes*>> files;
    // contents is indexed like manifest.files, so both must hold the same count.
    for (std::size_t i = 0; i < update.manifest.files.size(); ++i)
        files.emplace_back(update.manifest.files[i].path, &update.contents[i]);
    // The manifest text goes last, so it is swapped last and taken back first.
    const Bytes manifest(update.manifestText.begin(), update.manifestText.end());
    files.emplace_back(kManifestFileName, &manifest);

    UpdateJournal journal;
    journal.version = update.manifest.version;
    journal.when = swapFilesNow ? SwapTime::Now : SwapTime::AtBoot;
    // Paths are kept in lower case, as Windows names that differ only in case are the same file;
    // the second loop skips those already listed.
    std::set<std::string> listed;
    for (const auto& file : files) {
        listed.insert(lowerCase(file.first));
        journal.entries.push_back({file.first, describe(paths.installed(file.first)), describeBytes(*file.second)});
        createFoldersOf(paths.incoming, file.first);
        // No journal exists yet, so nothing was swapped and the whole work folder can go.
        if (!writeWhole(paths.incomingFile(file.first), *file.second)) {
            result.why = withError("cannot write " + paths.incomingFile(file.first));
            removeWork(paths);
            return result;
        }
    }
    // The release is whole: what the installed release had and this one
    // does not list goes.
    for (const ManifestFile& file : installed.files) {
        const JournalFile before = describe(paths.installed(file.path));
        // Only files still present become removal entries, and insert's second member tells a path
        // not listed yet.
        if (before.present && listed.insert(lowerCase(file.path)).second)
            journal.entries.push_back({file.path, before, JournalFile()});
    }
    for (const JournalEntry& entry : journal.entries)
        createFoldersOf(paths.previous, entry.path);
    tell(observer, "new files written");
    if (!writeJournal(paths, journal)) {
        result.why = withError("cannot write " + paths.journal);
        removeWork(paths);
        return result;
    }
    tell(observer, "journal written");

    std::string held;
    if (swapFilesNow) {
        if (swapNow(paths, journal, observer, held)) {
            // An unrecorded swap is not committed: it is undone at once. When the undo is stuck,
            // the journal stays for settleEarlierUpdate, which undoes it since the version was not
            // recorded.
            if (!record(journal.version, result.why)) {
                std::string stuck;
                if (undo(paths, journal, observer, stuck))
                    removeWork(paths);
                else
                    result.why += "; " + stuck + ": undone at the next run";
                return result;
            }
            tell(observer, "version recorded");
            result.placed = Placed::Now;
            result.leftoversHeld = !removeWork(paths);
            if (!result.leftoversHeld)
                tell(observer, "work folder removed");
            return result;
        }
        std::string stuck;
        // Everything is put back first; undo returned each new file to new\, so the same journal,
        // now marked for the boot, serves the queued moves.
        if (!undo(paths, journal, observer, stuck)) {
            result.why = "cannot replace " + held + "; " + stuck + ": undone at the next run";
            return result;
        }
        journal.when = SwapTime::AtBoot;
        if (!writeJournal(paths, journal)) {
            result.why = withError("cannot write " + paths.journal);
            removeWork(paths);
            return result;
        }
        tell(observer, "journal waits for the boot");
        held = held + " is in use";
    } else {
        held = "a program of the installation still runs";
    }
    // On failure why holds the error and placed stays Not.
    if (!swapAtBoot(paths, journal, observer, result.why))
        return result;
    result.placed = Placed::AtBoot;
    result.why = held;
    return result;
}

bool installedFilesMatch(const std::string& folder, const UpdateManifest& manifest) {
    for (const ManifestFile& file : manifest.files) {
        JournalFile wanted;
        wanted.present = true;
        wanted.size = file.size;
        wanted.sha256 = file.sha256;
        const JournalFile actual = describe(fileInDirectory(folder, file.path.c_str()));
        // An installed file whose hash could not be read never matches, even when the manifest
        // gives no hash.
        if (!isTheFile(actual, wanted) || actual.sha256.empty())
            return false;
    }
    return true;
}
