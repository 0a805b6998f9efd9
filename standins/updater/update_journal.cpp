/*
 * Turns an update journal into its text and back. formatJournal writes the header, the version
 * line, the when line and one file line per entry, and parseJournal reads them back in that fixed
 * order and refuses anything else. A journal cut short by a stop, or altered, is therefore
 * reported and not half-read. Each file line is four space-separated words, a size and a hash for
 * each side, then the path, which keeps any spaces it holds.
 */
#include "update_journal.h"

#include <algorithm>
#include <set>

namespace {

// kAbsent fills both the size and the hash word of a side with no file; kUnread fills only the
// hash word, for an installed file that could not be read.
constexpr char kAbsent[] = "-";
constexpr char kUnread[] = "?";
// An update lists far fewer files than this; a longer journal is no journal.
constexpr std::size_t kJournalMaxBytes = 4 * kManifestMaxBytes;

std::string formatSide(const JournalFile& file) {
    if (!file.present)
        return std::string(kAbsent) + " " + kAbsent;
    return std::to_string(file.size) + " " + (file.sha256.empty() ? std::string(kUnread) : toHex(file.sha256));
}

// The next space-separated word of `rest`, removed from it with its space.
std::string_view takeWord(std::string_view& rest) {
    // Without a space, the whole of rest is the word and rest is left empty: "12 ab" gives "12"
    // and leaves "ab", and "ab" gives "ab" and leaves "".
    const std::size_t space = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, space);
    rest.remove_prefix(std::min(space + 1, rest.size()));
    return word;
}

// An absent side must read "- -" and keeps its defaults. A present side needs a decimal size and
// either 64 hex digits or, only where unreadAllowed, "?", which leaves sha256 empty.
bool parseSide(std::string_view size, std::string_view hash, bool unreadAllowed, JournalFile& file) {
    if (size == kAbsent)
        return hash == kAbsent;
    file.present = true;
    if (hash == kUnread)
        return unreadAllowed && readDecimal(size, file.size);
    return readDecimal(size, file.size) && hash.size() == 2 * kSha256Bytes && fromHex(hash, kSha256Bytes, file.sha256);
}

bool parseEntry(std::string_view rest, JournalEntry& entry, std::string& error) {
    const std::string_view beforeSize = takeWord(rest);
    const std::string_view beforeHash = takeWord(rest);
    const std::string_view afterSize = takeWord(rest);
    const std::string_view afterHash = takeWord(rest);
    // Only the installed file may have been unreadable; the update's are known.
    if (!parseSide(beforeSize, beforeHash, true, entry.before) || !parseSide(afterSize, afterHash, false, entry.after) ||
        (!entry.before.present && !entry.after.present)) {
        error = "bad file line in the journal";
        return false;
    }
    // The path is everything after the fourth word, spaces included; it is checked before its
    // slashes become backslashes.
    if (!isSafeRelativePath(rest)) {
        error = "unsafe path in the journal";
        return false;
    }
    entry.path = windowsRelativePath(rest);
    return true;
}

}  // namespace

std::string formatJournal(const UpdateJournal& journal) {
    std::string text = std::string(kJournalHeader) + "\n";
    text += "version " + journal.version + "\n";
    text += std::string("when ") + (journal.when == SwapTime::Now ? "now" : "boot") + "\n";
    for (const JournalEntry& entry : journal.entries)
        text += "file " + formatSide(entry.before) + " " + formatSide(entry.after) + " " + entry.path + "\n";
    return text;
}

bool parseJournal(std::string_view text, UpdateJournal& journal, std::string& error) {
    journal = UpdateJournal();
    // A journal that is empty, too long or without its final line feed was cut off or is no
    // journal. The final line feed also means every find below meets a line feed and never returns
    // npos.
    if (text.size() > kJournalMaxBytes || text.empty() || text.back() != '\n') {
        error = "the journal is not whole";
        return false;
    }
    bool sawWhen = false;
    std::set<std::string> paths;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size(); ++lineNumber) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        std::string_view rest = line;
        const std::string_view key = takeWord(rest);
        if (lineNumber == 0) {
            if (line != kJournalHeader) {
                error = "not an update journal";
                return false;
            }
        } else if (lineNumber == 1) {
            if (key != "version" || !isManifestVersion(rest)) {
                error = "no version in the journal";
                return false;
            }
            journal.version = std::string(rest);
        } else if (lineNumber == 2) {
            if (key != "when" || (rest != "now" && rest != "boot")) {
                error = "no time of the swaps in the journal";
                return false;
            }
            journal.when = rest == "now" ? SwapTime::Now : SwapTime::AtBoot;
            sawWhen = true;
        } else {
            JournalEntry entry;
            if (key != "file") {
                error = "unknown line in the journal";
                return false;
            }
            if (!parseEntry(rest, entry, error))
                return false;
            // Paths are compared in lower case after slashes became backslashes, so one file
            // cannot be named twice under two spellings.
            if (!paths.insert(lowerCase(entry.path)).second) {
                error = "repeated path in the journal";
                return false;
            }
            journal.entries.push_back(std::move(entry));
        }
    }
    // A text of fewer than three lines never reaches the when line; a journal with no file lines
    // at all is still accepted.
    if (!sawWhen) {
        error = "the journal is not whole";
        return false;
    }
    return true;
}
