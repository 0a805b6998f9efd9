// qmowner: a small owner program for integrators and tests. Its usage text
// below says what it does; its exit codes are ExitCode's.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "qm/owner_protocol.h"
#include "unique_handle.h"

namespace {

const wchar_t* const kOwnerClass = L"QMOwnerTool";

// One code for each outcome, and none that the host ends with (0 after a
// normal run, -1, 3 for std::terminate, an exception code): the host's own
// code is printed ("exit N"), never returned, so that neither can be taken
// for the other.
enum ExitCode {
    kDone = 0,           // run, watch: the host ended with 0; send: the host accepted (answered 1)
    kRefused = 1,        // send: the host answered 0 (a command it does not take now)
    kUsage = 2,          // wrong arguments, or one the host could not read
    kNoHost = 10,        // no host window, no answer, or the host could not be started or watched
    kHostFailed = 11,    // run, watch: the host ended with another exit code
    kHostTimedOut = 12,  // run, watch: the host did not end within --timeout
};

// The exit code of a host that `run` ends after --timeout (qmcheck ends the
// hosts it gives up on with the same): never one of the host's own.
constexpr UINT kEndedByQmowner = 0xDEAD;

const char kUsageText[] =
    "usage: qmowner run [--timeout SECONDS] [-- HOSTARGS...]\n"
    "       qmowner watch TARGET [--timeout SECONDS]\n"
    "       qmowner send TARGET reset TEXT | command N | close\n"
    "       qmowner -h | --help\n"
    "run    starts quorvelmeet.exe (beside qmowner.exe) with -owner <its window> and\n"
    "       HOSTARGS (each one token for the host) and prints each report as it comes:\n"
    "         SECONDS state S                    a state report (command 1)\n"
    "         SECONDS command C N bytes: XX ...  any other command, in hex\n"
    "       and at the end \"exit N\", the host's exit code (\"exit killed\" when the\n"
    "       host did not end within --timeout and qmowner ended it).\n"
    "watch  takes a running host over as its owner (setOwner) and prints its reports\n"
    "       as run does until it ends; first \"owner W\", its own window's handle\n"
    "       (a doReset text with -owner W keeps it the owner across that reset).\n"
    "       After --timeout it stops watching and prints \"still running\".\n"
    "send   sends one command to a running host and prints \"answer N\" (close: posts\n"
    "       WM_CLOSE, prints nothing).\n"
    "TARGET the host's window handle (decimal or 0x hex) or its product name (window\n"
    "       class STAGEENGINE.<PRODUCT>).\n"
    "exit codes: 0 done (run, watch: host exit 0; send: answer 1), 1 answer 0,\n"
    "            2 wrong arguments, 10 no host (not found, no answer, not started),\n"
    "            11 the host ended with another code, 12 the host did not end in time\n";

bool isHelp(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

int usageError(const std::string& why) {
    std::fprintf(stderr, "qmowner: %s\n%s", why.c_str(), kUsageText);
    return kUsage;
}

// A whole unsigned number (decimal, or 0x hex where `hexToo`), or false.
bool readNumber(const char* text, bool hexToo, unsigned long long& value) {
    if (!*text || *text == '-' || *text == '+')
        return false;
    char* end = nullptr;
    value = std::strtoull(text, &end, hexToo ? 0 : 10);
    return *end == '\0';
}

// "--timeout SECONDS" at argv[at]; advances `at` past it. False (with the
// usage error in `code`) for anything else.
bool readTimeout(int argc, char** argv, int& at, DWORD& timeoutMs, int& code) {
    unsigned long long seconds = 0;
    if (std::strcmp(argv[at], "--timeout") != 0) {
        code = usageError(std::string("unknown option: ") + argv[at]);
        return false;
    }
    if (at + 1 >= argc || !readNumber(argv[at + 1], false, seconds) || seconds == 0 ||
        seconds > INFINITE / 1000 - 1) {
        code = usageError("--timeout takes a whole number of seconds");
        return false;
    }
    timeoutMs = static_cast<DWORD>(seconds * 1000);
    at += 2;
    return true;
}

ULONGLONG startTick = 0;

void printEnvelope(const COPYDATASTRUCT* envelope) {
    const double seconds = static_cast<double>(GetTickCount64() - startTick) / 1000.0;
    const auto* bytes = static_cast<const unsigned char*>(envelope->lpData);
    if (envelope->dwData == kCommandStateReport && envelope->cbData == sizeof(int32_t)) {
        int32_t state;
        std::memcpy(&state, bytes, sizeof state);
        std::printf("%8.3f state %d\n", seconds, static_cast<int>(state));
    } else {
        std::printf("%8.3f command %lu %lu bytes:", seconds, static_cast<unsigned long>(envelope->dwData),
                    static_cast<unsigned long>(envelope->cbData));
        for (DWORD i = 0; bytes && i < envelope->cbData; ++i)
            std::printf(" %02x", bytes[i]);
        std::printf("\n");
    }
    std::fflush(stdout);
}

LRESULT CALLBACK ownerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        printEnvelope(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

UniqueWindow createOwnerWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ownerProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kOwnerClass;
    RegisterClassW(&windowClass);
    // Message-only: the host only sends to it and checks it with IsWindow,
    // and such a window needs no display. Wine makes no top-level window
    // while it cannot reach the X display (one just started, not yet
    // listening), and fails without an error code.
    UniqueWindow window(CreateWindowExW(0, kOwnerClass, L"qmowner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
    if (!window)
        std::fprintf(stderr, "qmowner: cannot create the owner window (error %lu)\n", GetLastError());
    return window;
}

void dispatchWaitingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// Prints the reports that reach the owner window until `process` ends (true)
// or `timeoutMs` has passed (false).
bool followReports(HANDLE process, DWORD timeoutMs) {
    const ULONGLONG deadline = timeoutMs == INFINITE ? ~0ULL : GetTickCount64() + timeoutMs;
    for (;;) {
        const DWORD wait = MsgWaitForMultipleObjects(1, &process, FALSE, 100, QS_ALLINPUT);
        dispatchWaitingMessages();
        if (wait == WAIT_OBJECT_0)
            break;
        if (GetTickCount64() >= deadline)
            return false;
    }
    // Reports sent while the process ended are still in the queue.
    dispatchWaitingMessages();
    return true;
}

// "exit N" and the code of a host that ended by itself.
int reportHostEnd(HANDLE process) {
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    std::printf("exit %ld\n", static_cast<long>(exitCode));
    return exitCode == 0 ? kDone : kHostFailed;
}

std::string hostPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + "quorvelmeet.exe";
}

int runHost(int argc, char** argv) {
    DWORD timeoutMs = INFINITE;
    int first = 2;
    int code = kDone;
    while (first < argc && std::strcmp(argv[first], "--") != 0) {
        if (!readTimeout(argc, argv, first, timeoutMs, code))
            return code;
    }
    if (first < argc)
        ++first;  // the --
    std::string hostArguments;
    if (!qm::joinLaunchArguments(std::vector<std::string>(argv + first, argv + argc), hostArguments)) {
        std::fprintf(stderr, "qmowner: an argument holds both a quote and a space: the host cannot read it\n");
        return kUsage;
    }

    const UniqueWindow owner = createOwnerWindow();
    if (!owner)
        return kNoHost;
    std::string commandLine = "\"" + hostPath() + "\" -owner " +
                              std::to_string(reinterpret_cast<UINT_PTR>(owner.get()));
    if (!hostArguments.empty())
        commandLine += " " + hostArguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "qmowner: cannot start %s (error %lu)\n", hostPath().c_str(), GetLastError());
        return kNoHost;
    }
    UniqueKernelHandle process(info.hProcess);
    UniqueKernelHandle thread(info.hThread);
    startTick = GetTickCount64();
    if (followReports(process.get(), timeoutMs))
        return reportHostEnd(process.get());
    std::fprintf(stderr, "qmowner: the host did not end within --timeout; ending it\n");
    TerminateProcess(process.get(), kEndedByQmowner);
    WaitForSingleObject(process.get(), INFINITE);
    dispatchWaitingMessages();
    std::printf("exit killed\n");
    return kHostTimedOut;
}

HWND findTarget(const char* target) {
    char* end = nullptr;
    const unsigned long long number = std::strtoull(target, &end, 0);
    HWND window = nullptr;
    if (end && *end == '\0' && number != 0) {
        window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(number));
    } else {
        const std::wstring className = qm::windowClassNameFor(target);
        window = className.empty() ? nullptr : FindWindowW(className.c_str(), nullptr);
    }
    if (!window || !IsWindow(window)) {
        std::fprintf(stderr, "qmowner: no host window for %s\n", target);
        return nullptr;
    }
    return window;
}

// Sends one command from `sender` (may be null); false when the host did not
// answer within 5 seconds.
bool sendToHost(HWND host, HWND sender, COPYDATASTRUCT& envelope, DWORD_PTR& answer) {
    if (SendMessageTimeoutW(host, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&envelope),
                            SMTO_NORMAL, 5000, &answer))
        return true;
    std::fprintf(stderr, "qmowner: the host did not answer (error %lu)\n", GetLastError());
    return false;
}

int watchHost(int argc, char** argv) {
    if (argc < 3 || argv[2][0] == '-')
        return usageError(argc < 3 ? "watch needs a target" : std::string("unknown option: ") + argv[2]);
    DWORD timeoutMs = INFINITE;
    int code = kDone;
    for (int at = 3; at < argc;) {
        if (!readTimeout(argc, argv, at, timeoutMs, code))
            return code;
    }
    HWND host = findTarget(argv[2]);
    if (!host)
        return kNoHost;
    DWORD processId = 0;
    GetWindowThreadProcessId(host, &processId);
    UniqueKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) {
        std::fprintf(stderr, "qmowner: cannot watch the host's process %lu (error %lu)\n",
                     static_cast<unsigned long>(processId), GetLastError());
        return kNoHost;
    }
    const UniqueWindow owner = createOwnerWindow();
    if (!owner)
        return kNoHost;
    COPYDATASTRUCT envelope = {};
    envelope.dwData = kCommandSetOwner;
    DWORD_PTR answer = 0;
    if (!sendToHost(host, owner.get(), envelope, answer))
        return kNoHost;
    if (answer != 1) {
        std::fprintf(stderr, "qmowner: the host refused setOwner (answer %lu)\n", static_cast<unsigned long>(answer));
        return kRefused;
    }
    startTick = GetTickCount64();
    std::printf("owner %lu\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(owner.get())));
    std::fflush(stdout);
    if (followReports(process.get(), timeoutMs))
        return reportHostEnd(process.get());
    std::printf("still running\n");
    return kHostTimedOut;
}

int sendCommand(int argc, char** argv) {
    if (argc < 4)
        return usageError("send needs a target and a command");
    if (argv[2][0] == '-')
        return usageError(std::string("unknown option: ") + argv[2]);
    const std::string verb = argv[3];
    if (verb == "setowner")
        return usageError("setowner would make a window of qmowner's the owner, which goes when qmowner ends: "
                          "use qmowner watch TARGET");
    const int wanted = verb == "reset" || verb == "command" ? 5 : 4;
    if (argc != wanted || !(verb == "close" || wanted == 5))
        return usageError("send TARGET reset TEXT | command N | close");
    COPYDATASTRUCT envelope = {};
    std::string payload;
    if (verb == "reset") {
        envelope.dwData = kCommandDoReset;
        payload = argv[4];
        envelope.cbData = static_cast<DWORD>(payload.size() + 1);  // the terminator goes too
        envelope.lpData = &payload[0];
    } else if (verb == "command") {
        unsigned long long number = 0;
        if (!readNumber(argv[4], true, number) || number > 0xFFFFFFFFull)
            return usageError(std::string("command takes a number: ") + argv[4]);
        envelope.dwData = static_cast<ULONG_PTR>(number);
    }
    HWND host = findTarget(argv[2]);
    if (!host)
        return kNoHost;
    if (verb == "close") {
        PostMessageW(host, WM_CLOSE, 0, 0);
        return kDone;
    }
    // Sent from no window: these commands do not look at the sender.
    DWORD_PTR answer = 0;
    if (!sendToHost(host, nullptr, envelope, answer))
        return kNoHost;
    std::printf("answer %lu\n", static_cast<unsigned long>(answer));
    return answer == 1 ? kDone : kRefused;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && isHelp(argv[1])) {
        std::fputs(kUsageText, stdout);
        return kDone;
    }
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0)
        return runHost(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "watch") == 0)
        return watchHost(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "send") == 0)
        return sendCommand(argc, argv);
    return usageError(argc >= 2 ? std::string("unknown command or option: ") + argv[1] : "a command is needed");
}
