/*
 * Starts the crash sender from the reporter's own folder, suspended, with exactly four inherited
 * handles whose values are passed as decimal text on its command line. holdSender starts it and
 * places it in a job that ends it when the job's last handle closes, so a sender still suspended
 * dies with the host. letSenderRun clears that limit before it resumes the thread, so a running
 * sender can outlive the host. When the job cannot be made or assigned, the sender is resumed at
 * once. reporterFolder and isSameFolder find this module's folder and compare folder paths
 * case-insensitively once they are normalized.
 */
#include "sender_launch.h"

#include <cstdio>
#include <vector>

#include "crash_handoff.h"

namespace {

std::string fullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // A length of MAX_PATH or more means the buffer was too small; the empty result keeps a
    // truncated path out of the comparison.
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::string text = full;
    // Trailing separators are dropped but never below three characters, so "C:\r\" becomes "C:\r"
    // and "C:\" stays a root.
    while (text.size() > 3 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    // Forward slashes become backslashes, so "C:/r" and "C:\r" compare equal.
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

// Inheritable for the one CreateProcess only: a later child of the host
// (an updater) gets none of them. (The handle list passes only handles
// that are inheritable.)
class InheritedWhileStarting {
public:
    explicit InheritedWhileStarting(std::initializer_list<HANDLE> handles) : handles_(handles) {
        for (HANDLE handle : handles_)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    ~InheritedWhileStarting() {
        for (HANDLE handle : handles_)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
    InheritedWhileStarting(const InheritedWhileStarting&) = delete;
    InheritedWhileStarting& operator=(const InheritedWhileStarting&) = delete;

private:
    std::initializer_list<HANDLE> handles_;
};

// A job that ends what it holds when its last handle closes, with this process.
UniqueKernelHandle makeEndingJob() {
    UniqueKernelHandle job(CreateJobObjectA(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    // With KILL_ON_JOB_CLOSE, every process in the job is ended when the job's last handle closes,
    // which includes the host's own end.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job && !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        job.reset();
    return job;
}

// The sender's process, its first thread suspended (in `thread`).
UniqueKernelHandle startSuspended(const std::string& folder, const WatchHandles& handles, HANDLE& thread,
                                  std::string& error) {
    const std::string program = folder + kSenderFileName;
    char arguments[64] = {};
    std::snprintf(arguments, sizeof arguments, " %s %lu %lu %lu %lu", kWatchOption,
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(handles.mapping)),
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(handles.crashEvent)),
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(handles.doneEvent)),
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(handles.process)));
    std::string commandLine = "\"" + program + "\"" + arguments;
    // These four handles and no other: not the host's standard output or
    // error either, whose readers would wait for the sender too.
    HANDLE inheritedHandles[] = {handles.mapping, handles.crashEvent, handles.doneEvent, handles.process};
    SIZE_T listSize = 0;
    // This first call only reports the size the list needs; its failure is expected.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBuffer(listSize);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup;
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        error = "Unable to prepare the crash sender's start.";
        return UniqueKernelHandle();
    }
    // The handle list limits inheritance to these four, and only handles marked inheritable can be
    // in it, which the guard below arranges.
    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inheritedHandles, sizeof inheritedHandles,
                              nullptr, nullptr);
    startup.lpAttributeList = list;
    PROCESS_INFORMATION info = {};
    BOOL started = FALSE;
    {
        InheritedWhileStarting inherited{handles.mapping, handles.crashEvent, handles.doneEvent, handles.process};
        // Its own folder as working directory: nothing is looked up in the host's.
        started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                 CREATE_NO_WINDOW | CREATE_SUSPENDED | BELOW_NORMAL_PRIORITY_CLASS |
                                     EXTENDED_STARTUPINFO_PRESENT,
                                 nullptr, folder.c_str(), &startup.StartupInfo, &info);
    }
    // The list is released whether the start succeeded or not, once CreateProcess has used it.
    DeleteProcThreadAttributeList(list);
    if (!started) {
        char text[MAX_PATH + 64] = {};
        std::snprintf(text, sizeof text, "Unable to start the crash sender %s (error %lu).", program.c_str(),
                      GetLastError());
        error = text;
        return UniqueKernelHandle();
    }
    // The thread handle goes out raw, and the caller takes ownership of it (holdSender wraps it).
    thread = info.hThread;
    return UniqueKernelHandle(info.hProcess);
}

}  // namespace

std::string reporterFolder() {
    HMODULE self = nullptr;
    char path[MAX_PATH] = {};
    // FROM_ADDRESS with this function's own address finds the module that holds this code rather
    // than the host's executable; UNCHANGED_REFCOUNT leaves no reference to release.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&reporterFolder), &self) ||
        GetModuleFileNameA(self, path, MAX_PATH) == 0)
        return {};
    std::string folder = path;
    const size_t separator = folder.find_last_of("\\/");
    // The trailing separator is kept: "C:\r\rep.dll" gives "C:\r\".
    return separator == std::string::npos ? std::string() : folder.substr(0, separator + 1);
}

bool isSameFolder(const std::string& folder, const std::string& ownFolder) {
    const std::string a = fullPath(folder);
    // A folder that cannot be resolved never counts as the same, even when ownFolder cannot be
    // resolved either.
    return !a.empty() && lstrcmpiA(a.c_str(), fullPath(ownFolder).c_str()) == 0;
}

void letSenderRun(HANDLE thread, HANDLE job) {
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        // Zeroed limits clear KILL_ON_JOB_CLOSE, so once the sender runs, closing the job no
        // longer ends it; it stays in the job.
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    // The thread resumes only after the limit is cleared, so the sender is never running while the
    // job can still end it.
    ResumeThread(thread);
}

bool holdSender(const std::string& folder, const WatchHandles& handles, HeldSender& sender, std::string& error) {
    HANDLE thread = nullptr;
    sender.process = startSuspended(folder, handles, thread, error);
    if (!sender.process)
        return false;
    sender.thread.reset(thread);
    sender.job = makeEndingJob();
    // Held by no job (an outer one that takes no other), it would outlive a
    // killed host while suspended: it runs at once instead.
    if (!sender.job || !AssignProcessToJobObject(sender.job.get(), sender.process.get())) {
        // The job is dropped so the caller holds no job at all, and the sender is resumed at once.
        sender.job.reset();
        OutputDebugStringA("crash reporter: the sender cannot be held in a job: it runs at once\n");
        letSenderRun(sender.thread.get(), nullptr);
    }
    return true;
}
