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

// One code for each outcome, none of them a host's own: the host's exit code
// is printed ("exit N"), never returned, so a host that ends with -1 or 2
// cannot read as qmowner's own failure.
enum ExitCode {
    kDone = 0,            // run: the host ended with 0; send: the host accepted (answered 1)
    kRefused = 1,         // send: the host answered 0 (a command it does not take now)
    kUsage = 2,           // wrong arguments, or one the host could not read
    kNoHost = 3,          // no host window, no answer, or the host could not be started
    kHostFailed = 4,      // run: the host ended with another exit code
    kHostTimedOut = 5,    // run: the host did not end within --timeout and was ended
};

const char kUsageText[] =
    "usage: qmowner run [--timeout SECONDS] [-- HOSTARGS...]\n"
    "       qmowner send TARGET setowner | reset TEXT | command N | close\n"
    "       qmowner -h | --help\n"
    "run   starts quorvelmeet.exe (beside qmowner.exe) with -owner <its window> and\n"
    "      HOSTARGS (each one token for the host), prints each report as it comes:\n"
    "        SECONDS state S              a state report (command 1)\n"
    "        SECONDS command C N bytes: XX ...  any other command, in hex\n"
    "      and at the end \"exit N\", the host's exit code.\n"
    "send  sends one command to a running host and prints \"answer N\" (close: posts\n"
    "      WM_CLOSE, prints nothing). TARGET: the host's window handle (decimal or 0x\n"
    "      hex) or its product name (window class STAGEENGINE.<PRODUCT>).\n"
    "exit codes: 0 done (run: host exit 0; send: answer 1), 1 answer 0,\n"
    "            2 wrong arguments, 3 no host (not found, no answer, not started),\n"
    "            4 host ended with another code, 5 host did not end in time\n";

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

HWND createOwnerWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ownerProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kOwnerClass;
    RegisterClassW(&windowClass);
    // A message-only window would do, but the host checks with IsWindow only.
    return CreateWindowExW(0, kOwnerClass, L"qmowner", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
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
    while (first < argc && std::strcmp(argv[first], "--") != 0) {
        unsigned long long seconds = 0;
        if (std::strcmp(argv[first], "--timeout") != 0)
            return usageError(std::string("unknown option: ") + argv[first]);
        if (first + 1 >= argc || !readNumber(argv[first + 1], false, seconds) || seconds == 0 ||
            seconds > INFINITE / 1000 - 1)
            return usageError("--timeout takes a whole number of seconds");
        timeoutMs = static_cast<DWORD>(seconds * 1000);
        first += 2;
    }
    if (first < argc)
        ++first;  // the --
    std::string hostArguments;
    if (!qm::joinLaunchArguments(std::vector<std::string>(argv + first, argv + argc), hostArguments)) {
        std::fprintf(stderr, "qmowner: an argument holds both a quote and a space: the host cannot read it\n");
        return kUsage;
    }

    HWND owner = createOwnerWindow();
    if (!owner) {
        std::fprintf(stderr, "qmowner: cannot create the owner window (error %lu)\n", GetLastError());
        return kNoHost;
    }
    std::string commandLine = "\"" + hostPath() + "\" -owner " +
                              std::to_string(reinterpret_cast<UINT_PTR>(owner));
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

    const ULONGLONG deadline = timeoutMs == INFINITE ? ~0ULL : GetTickCount64() + timeoutMs;
    bool timedOut = false;
    for (;;) {
        const DWORD wait = MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        if (wait == WAIT_OBJECT_0)
            break;
        if (GetTickCount64() >= deadline) {
            std::fprintf(stderr, "qmowner: the host did not end in time; closing it\n");
            TerminateProcess(process.get(), 3);
            WaitForSingleObject(process.get(), INFINITE);
            timedOut = true;
            break;
        }
    }
    // Reports sent while the process ended are still in the queue.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    std::printf("exit %ld\n", static_cast<long>(exitCode));
    if (timedOut)
        return kHostTimedOut;
    return exitCode == 0 ? kDone : kHostFailed;
}

HWND findTarget(const char* target) {
    char* end = nullptr;
    const unsigned long long number = std::strtoull(target, &end, 0);
    if (end && *end == '\0' && number != 0)
        return reinterpret_cast<HWND>(static_cast<UINT_PTR>(number));
    const std::wstring className = qm::windowClassNameFor(target);
    return className.empty() ? nullptr : FindWindowW(className.c_str(), nullptr);
}

int sendCommand(int argc, char** argv) {
    if (argc < 4)
        return usageError("send needs a target and a command");
    if (argv[2][0] == '-')
        return usageError(std::string("unknown option: ") + argv[2]);
    const std::string verb = argv[3];
    const int wanted = verb == "reset" || verb == "command" ? 5 : 4;
    if (argc != wanted || !(verb == "close" || verb == "setowner" || wanted == 5))
        return usageError("send TARGET setowner | reset TEXT | command N | close");
    COPYDATASTRUCT envelope = {};
    std::string payload;
    if (verb == "setowner") {
        envelope.dwData = kCommandSetOwner;
    } else if (verb == "reset") {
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
    if (!host || !IsWindow(host)) {
        std::fprintf(stderr, "qmowner: no host window for %s\n", argv[2]);
        return kNoHost;
    }
    if (verb == "close") {
        PostMessageW(host, WM_CLOSE, 0, 0);
        return kDone;
    }
    HWND owner = createOwnerWindow();
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(host, WM_COPYDATA, reinterpret_cast<WPARAM>(owner), reinterpret_cast<LPARAM>(&envelope),
                             SMTO_NORMAL, 5000, &answer)) {
        std::fprintf(stderr, "qmowner: the host did not answer (error %lu)\n", GetLastError());
        return kNoHost;
    }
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
    if (argc >= 2 && std::strcmp(argv[1], "send") == 0)
        return sendCommand(argc, argv);
    return usageError(argc >= 2 ? std::string("unknown command or option: ") + argv[1] : "a command is needed");
}
