#include "host_fixture.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "owner_window.h"
#include "qm/owner_protocol.h"
#include "text_lines.h"

ScopedEnvironment::ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> variables) {
    for (const auto& variable : variables) {
        SetEnvironmentVariableA(variable.first, variable.second.c_str());
        names_.push_back(variable.first);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const std::string& name : names_)
        SetEnvironmentVariableA(name.c_str(), nullptr);
}

HostFixture::HostFixture(const std::string& product_)
    : installation(product_), staging(product_), product(product_) {
    std::string libraries = testBinaryDirectory();
    libraries.pop_back();  // no trailing backslash, as an installer writes it
    installation.setText("libFilePath", libraries);
    installation.setText("updateFilePath", staging.path());
}

std::string HostFixture::commandLine(const std::string& arguments, const std::string& client) const {
    return "\"" + testBinaryDirectory() + "quorvelmeet.exe\" -product " + product + " -client " + client + " " +
           arguments;
}

DebugRun HostFixture::run(const std::string& arguments, const std::string& client, DebugRunOptions options) const {
    return runUnderDebugger(commandLine(arguments, client), options);
}

std::future<DebugRun> HostFixture::start(const std::string& arguments, const std::string& client,
                                         DWORD timeoutMs) const {
    DebugRunOptions options;
    options.timeoutMs = timeoutMs;
    return start(arguments, client, options);
}

std::future<DebugRun> HostFixture::start(const std::string& arguments, const std::string& client,
                                         DebugRunOptions options) const {
    const std::string line = commandLine(arguments, client);
    return std::async(std::launch::async, [line, options] { return runUnderDebugger(line, options); });
}

HWND HostFixture::waitForWindow(DWORD timeoutMs) const {
    return waitForHostWindow(product, timeoutMs);
}

HWND HostFixture::waitForRunningProduct(DWORD timeoutMs) const {
    HWND window = waitForWindow(timeoutMs);
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (window && !IsWindowVisible(window)) {
        if (GetTickCount64() >= deadline)
            return nullptr;  // a window that never showed runs no product
        Sleep(100);
    }
    return window;
}

std::vector<std::string> productLines(const DebugRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.linesStartingWith("T|"))
        lines.push_back(line.substr(2, line.size() - 3));
    return lines;
}

bool productSaid(const DebugRun& run, const std::string& prefix) {
    return productSaidCount(run, prefix) > 0;
}

size_t productSaidCount(const DebugRun& run, const std::string& prefix) {
    return productSaidLines(run, prefix).size();
}

std::vector<std::string> productSaidLines(const DebugRun& run, const std::string& prefix) {
    return linesStartingWith(productLines(run), prefix);
}

size_t productSaidExactly(const DebugRun& run, const std::string& line) {
    size_t count = 0;
    for (const std::string& said : productLines(run))
        count += said == line;
    return count;
}

int sceneOf(const std::string& text) {
    const size_t at = text.rfind("scene");
    int scene = -1;
    if (at != std::string::npos)
        std::sscanf(text.c_str() + at, "scene%*[= ]%d", &scene);
    return scene;
}

bool startedWithScene(const std::vector<std::string>& lines, int scene) {
    bool initialised = false;
    for (const std::string& line : lines) {
        if (line.rfind("T|qmInit ", 0) == 0)
            initialised = sceneOf(line.substr(0, line.find(" visitMode=") )) == scene;
        else if (initialised && line.rfind("T|qmStart", 0) == 0)
            return true;
    }
    return false;
}

void expectCleanEnd(const DebugRun& run) {
    const std::string log = allLines(run);
    EXPECT_FALSE(run.timedOut) << log;
    EXPECT_EQ(0u, run.exitCode) << log;
    for (const DebugFault& fault : run.faults)
        ADD_FAILURE() << fault.describe();
    EXPECT_EQ(std::vector<std::string>{}, productSaidLines(run, "outside run")) << log;
}

std::string allLines(const DebugRun& run) {
    std::string text;
    for (const std::string& line : run.lines)
        text += line;
    return text;
}

bool waitUntilSettledOrEnded(const LineWatch& watch, std::future<DebugRun>& running,
                             const std::function<bool(const std::vector<std::string>&)>& settled, int seconds) {
    for (int second = 0; second < seconds; ++second) {
        if (watch.waitUntil(settled, 1000) ||
            running.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
            return true;
    }
    return false;
}

std::future<DebugRun> startWatched(const HostFixture& host, const std::string& arguments, LineWatch& watch,
                                   DWORD timeoutMs) {
    DebugRunOptions options;
    options.timeoutMs = timeoutMs;
    options.onLine = watch.hook();
    return host.start(arguments, "testproduct", options);
}

DebugRun closeUntilEnded(std::future<DebugRun>& running, HWND window, DWORD everyMs, int attempts) {
    for (int attempt = 0;
         attempt < attempts && running.wait_for(std::chrono::milliseconds(everyMs)) != std::future_status::ready;
         ++attempt)
        PostMessageW(window, WM_CLOSE, 0, 0);
    return running.get();
}

namespace {

const char kReportDelivered[] = "I|Owner report delivered: ";
const char kReportNotDelivered[] = "W|Owner report not delivered: ";

// The report a line of the host tells of; false for any other line.
bool reportOfLine(const std::string& line, std::string& report, bool& delivered) {
    const std::string text = line.substr(0, line.find('\n'));
    if (text.rfind(kReportDelivered, 0) == 0) {
        report = text.substr(sizeof kReportDelivered - 1);
        delivered = true;
        return true;
    }
    if (text.rfind(kReportNotDelivered, 0) == 0) {
        report = text.substr(sizeof kReportNotDelivered - 1);
        report = report.substr(0, report.rfind(" (err "));
        delivered = false;
        return true;
    }
    return false;
}

size_t countOf(const std::vector<std::string>& reports, const std::string& report) {
    size_t count = 0;
    for (const std::string& each : reports)
        count += each == report;
    return count;
}

std::string joined(const std::vector<std::string>& reports) {
    std::string text;
    for (const std::string& report : reports)
        text += (text.empty() ? "" : ", ") + report;
    return "[" + text + "]";
}

}  // namespace

OwnerReports ownerReportsOf(const std::vector<std::string>& lines) {
    OwnerReports reports;
    std::string report;
    bool delivered = false;
    for (const std::string& line : lines) {
        if (!reportOfLine(line, report, delivered))
            continue;
        reports.sent.push_back(report);
        if (delivered)
            reports.delivered.push_back(report);
    }
    return reports;
}

std::vector<int32_t> statesIn(const std::vector<std::string>& reports) {
    std::vector<int32_t> states;
    for (const std::string& report : reports) {
        int state = 0;
        if (std::sscanf(report.c_str(), "state %d", &state) == 1)
            states.push_back(state);
    }
    return states;
}

std::vector<std::string> reportsRecordedBy(const OwnerWindow& owner) {
    std::vector<std::string> reports;
    for (const ReceivedCopyData& data : owner.received()) {
        if (data.command == kCommandStateReport && data.payload.size() == sizeof(int32_t)) {
            int32_t state = 0;
            std::memcpy(&state, data.payload.data(), sizeof state);
            reports.push_back("state " + std::to_string(state));
        } else if (data.command == kCommandProductRecord && data.payload.size() == kProductRecordSize) {
            reports.push_back("product record");
        } else {
            reports.push_back("command " + std::to_string(data.command) + ", " +
                              std::to_string(data.payload.size()) + " bytes");
        }
    }
    return reports;
}

std::string ownerRecordMismatch(const OwnerReports& host, const std::vector<std::string>& recorded) {
    std::vector<std::string> kinds = host.sent;
    kinds.insert(kinds.end(), recorded.begin(), recorded.end());
    for (const std::string& kind : kinds) {
        const size_t got = countOf(recorded, kind);
        if (got < countOf(host.delivered, kind) || got > countOf(host.sent, kind))
            return "the owner recorded " + joined(recorded) + ", the host sent " + joined(host.sent) +
                   " and says it delivered " + joined(host.delivered);
    }
    return {};
}

bool waitForOwnerReport(const LineWatch& watch, const std::string& report, size_t times, DWORD timeoutMs) {
    return watch.waitUntil(
        [&](const std::vector<std::string>& lines) { return countOf(ownerReportsOf(lines).sent, report) >= times; },
        timeoutMs);
}
