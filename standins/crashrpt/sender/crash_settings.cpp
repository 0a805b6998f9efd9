/*
 * Turns the hand-off block into CrashSettings and CrashFacts. Each fixed-size text buffer is read
 * up to its first zero or its end, whichever comes first. readCrashSettings refuses a block of
 * another version or size and a report root that is not an absolute folder. It drops attached
 * files with a name that is not plain or an empty path.
 */
#include "crash_settings.h"

#include "crash_reporter.h"
#include "plain_file_name.h"

namespace {

template <size_t Size>
std::string boundedText(const char (&buffer)[Size]) {
    // Stops at the buffer's end when it holds no zero, so an unterminated buffer yields all Size
    // characters.
    size_t length = 0;
    while (length < Size && buffer[length] != '\0')
        ++length;
    return std::string(buffer, length);
}

bool isAbsoluteFolder(const std::string& path) {
    // "C:\" alone has size 3 and is refused, while "C:\R\" passes. A share needs a leading "\\",
    // and either form must end with a backslash.
    const bool drive = path.size() > 3 && path[1] == ':' && path[2] == '\\';
    const bool share = path.size() > 2 && path[0] == '\\' && path[1] == '\\';
    return (drive || share) && path.back() == '\\';
}

}  // namespace

bool CrashSettings::sendingAllowed() const {
    // The scheme test is case-sensitive, and a negative priority turns sending off.
    return httpPriority >= 0 && uploadUrl.compare(0, 8, "https://") == 0;
}

bool CrashSettings::asksForDetails() const {
    return (flags & CRASH_SHOW_ADDITIONAL_INFO_FIELDS) != 0;
}

bool readCrashSettings(const CrashHandoff& block, CrashSettings& settings) {
    if (block.version != kHandoffVersion || block.size != sizeof block)
        return false;
    settings.applicationName = boundedText(block.applicationName);
    settings.applicationVersion = boundedText(block.applicationVersion);
    settings.uploadUrl = boundedText(block.uploadUrl);
    settings.reportRoot = boundedText(block.reportRoot);
    settings.commandLine = boundedText(block.commandLine);
    settings.minidumpType = block.minidumpType;
    settings.flags = block.flags;
    settings.httpPriority = block.httpPriority;
    settings.screenshot = block.screenshot != 0;
    // The fields above are already filled when this refuses the block, so `settings` is partly
    // written even on false.
    if (!isAbsoluteFolder(settings.reportRoot))
        return false;
    // Limits the count to kHandoffMaxFiles, so a larger count in the block cannot index past
    // `files`.
    const DWORD count = block.fileCount < kHandoffMaxFiles ? block.fileCount : kHandoffMaxFiles;
    settings.files.clear();
    for (DWORD i = 0; i < count; ++i) {
        AttachedFile file;
        file.path = boundedText(block.files[i].path);
        file.name = boundedText(block.files[i].name);
        file.description = boundedText(block.files[i].description);
        file.copy = block.files[i].copy != 0;
        if (isPlainFileName(file.name) && !file.path.empty())
            settings.files.push_back(file);
    }
    return true;
}

CrashFacts readCrashFacts(const CrashHandoff& block) {
    CrashFacts facts;
    facts.threadId = block.threadId;
    facts.exceptionPointers = block.exceptionPointers;
    facts.substituteCode = block.substituteCode;
    // Any value other than Signal is read as UnhandledException.
    facts.reason = block.reason == CrashReason::Signal ? CrashReason::Signal : CrashReason::UnhandledException;
    facts.signalName = boundedText(block.signalName);
    return facts;
}
