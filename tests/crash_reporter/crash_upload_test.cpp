// Crash reports that reach the publisher: real crashes of the real host
// (the test product's crash steps), the sender's consent dialog read and
// answered here, and a loopback HTTPS collector (collector.py, started by
// with_collector.sh) that unpacks what it takes. The administrator's
// switches and the queue's bounds with real crashes too.
#include <windows.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "consent_dialog_ids.h"
#include "crash_run.h"
#include "debug_harness.h"
#include "message_catalogue.h"
#include "queue_record.h"
#include "test_files.h"
#include "test_installation.h"
#include "wait_until.h"

namespace {

// A crash under the emulator writes a full dump of some hundred megabytes.
constexpr DWORD kCrashTimeoutMs = 10 * 60 * 1000;
// Bound on each wait after the dialog is answered: for the sender to empty the queue or to record
// a failed try.
constexpr DWORD kDeliveryTimeoutMs = 5 * 60 * 1000;
constexpr char kProduct[] = "qmcrashupload";
// Passed on every host command line and written into the planted log; the tests check it never
// reaches the collector in the clear.
constexpr char kToken[] = "SECRET-TOKEN-4711";

// Empty when the variable is unset, so a missing collector variable shows up as an empty field
// that SetUp asserts on.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Where with_collector.sh put the collector.
struct CollectorPlace {
    // Read once when the fixture is built; an empty port means the script did not run. downPort is
    // where delivery fails, as the missed-report test expects.
    std::string port = variable("QM_COLLECTOR_PORT");
    std::string downPort = variable("QM_COLLECTOR_DOWN_PORT");
    std::string authority = variable("QM_COLLECTOR_CA");
    std::string received = variable("QM_COLLECTOR_RECEIVED");

    std::string address(const std::string& onPort) const { return "https://127.0.0.1:" + onPort; }
};

// The collector's certificate authority, trusted in this prefix (its
// machine's root store) while the test runs, and no longer afterwards.
class TrustedTestAuthority {
public:
    // Adds the DER certificate to the local machine's Root store and commits it, so the separate
    // sender process sees it. An empty file or a failed add leaves certificate_ null, trusted()
    // then returns false and SetUp stops the test.
    explicit TrustedTestAuthority(const std::string& derFile) {
        const std::string der = readWholeFile(derFile);
        store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
        if (store_ && !der.empty() &&
            CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                             static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                             &certificate_))
            CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);  // now, for the sender to see
    }
    // Removes only the certificate this object added; a null certificate_ means nothing was added
    // and nothing is removed.
    ~TrustedTestAuthority() {
        if (certificate_)
            CertDeleteCertificateFromStore(certificate_);  // frees it too
        if (store_)
            CertCloseStore(store_, 0);
    }
    TrustedTestAuthority(const TrustedTestAuthority&) = delete;
    TrustedTestAuthority& operator=(const TrustedTestAuthority&) = delete;

    bool trusted() const { return certificate_ != nullptr; }

private:
    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT certificate_ = nullptr;
};

// The log the host attaches, at the place the host names for it, holding
// the token as a careless engine log would; what was there is put back.
class HostLogWithToken {
public:
    // The parent folder is created first, as CreateDirectoryA makes one level only; a failure
    // because a folder already exists is ignored. An existing log is read before being overwritten
    // so the destructor can put it back.
    HostLogWithToken() {
        char commonData[MAX_PATH] = {};
        SHGetSpecialFolderPathA(nullptr, commonData, CSIDL_COMMON_APPDATA, TRUE);
        const std::string folder = std::string(commonData) + "\\Quorvel\\quorvelmeet";
        CreateDirectoryA((std::string(commonData) + "\\Quorvel").c_str(), nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
        path_ = folder + "\\quorvelmeet.log";
        existed_ = fileExists(path_);
        if (existed_)
            before_ = readWholeFile(path_);
        writeWholeFile(path_, text());
    }
    // Restores the earlier contents, or deletes the file when the test created it.
    ~HostLogWithToken() {
        if (existed_)
            writeWholeFile(path_, before_);
        else
            DeleteFileA(path_.c_str());
    }
    HostLogWithToken(const HostLogWithToken&) = delete;
    HostLogWithToken& operator=(const HostLogWithToken&) = delete;

    // Two CRLF lines, the token after -token; the Send test expects the attached copy to be this
    // text with the token replaced by "(hidden)".
    static std::string text() {
        return std::string("I|started with -scene 2 -token ") + kToken + " -language en\r\nW|second line\r\n";
    }

private:
    std::string path_;
    bool existed_ = false;
    std::string before_;
};

struct Received {
    std::string folder;  // ends with a separator
    std::string fields;  // fields.json as the collector wrote it
};

// A subfolder counts as one report only if it holds fields.json; others are skipped.
std::vector<Received> receivedReports(const std::string& received) {
    std::vector<Received> reports;
    for (const std::string& name : subfolders(received)) {
        const std::string folder = received + "\\" + name + "\\";
        if (fileExists(folder + "fields.json"))
            reports.push_back({folder, readWholeFile(folder + "fields.json")});
    }
    return reports;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Matches only the collector's exact formatting, "name": "value" with one space after the colon;
// the value must be given as escaped JSON text.
std::string jsonField(const std::string& name, const std::string& value) {
    return "\"" + name + "\": \"" + value + "\"";
}

// Texts longer than the buffer, such as a long file list, are cut at 4095 characters.
std::string itemText(HWND dialog, int id) {
    char text[4096] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string windowText(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// EnumWindows callback: a visible window of the standard dialog class "#32770" that holds the
// consent message control is taken as the dialog; returning FALSE stops the enumeration after
// storing it through found.
BOOL CALLBACK findConsentDialog(HWND window, LPARAM found) {
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) == "#32770" && IsWindowVisible(window) && GetDlgItem(window, kConsentMessageId)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Polls the top-level windows until the dialog shows or kCrashTimeoutMs passes; returns null on
// timeout, which each test asserts against.
HWND waitForConsentDialog() {
    HWND dialog = nullptr;
    waitUntil([&dialog] {
        EnumWindows(findConsentDialog, reinterpret_cast<LPARAM>(&dialog));
        return dialog != nullptr;
    }, kCrashTimeoutMs);
    return dialog;
}

// Posted rather than sent, so the test thread never waits inside the sender's button handler;
// lParam carries the button's handle as a real click would.
void press(HWND dialog, int button) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

class ScopedVariable {
public:
    // Keeps the old value so the destructor restores it, or removes the variable if it was absent.
    // Programs started while it lives see the new value.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        char old[MAX_PATH * 2] = {};
        had_ = GetEnvironmentVariableA(name, old, sizeof old) > 0;
        old_ = old;
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class CrashUpload : public testing::Test {
protected:
    // Points the installation at the test binaries, a staging folder inside the temporary folder
    // and the collector, then counts the reports already received so newlyReceived() sees only
    // this test's.
    void SetUp() override {
        ASSERT_FALSE(collector_.port.empty()) << "run through with_collector.sh";
        ASSERT_TRUE(authority_.trusted()) << collector_.authority;
        std::string libraries = testBinaryDirectory();
        // testBinaryDirectory() ends with a separator, which hostCommand relies on; libFilePath
        // gets the path without it.
        libraries.pop_back();
        installation_.setText("libFilePath", libraries);
        installation_.setText("updateFilePath", temporary_.path() + "\\staging");
        installation_.setText("crashReportServer", collector_.address(collector_.port));
        receivedBefore_ = receivedReports(collector_.received).size();
    }

    // extra is appended as is, so it must start with a space, e.g. " -language es".
    std::string hostCommand(const std::string& extra = {}) const {
        return "\"" + testBinaryDirectory() + "quorvelmeet.exe\" -product " + kProduct +
               " -client testproduct_crashes -token " + kToken + extra;
    }

    // Runs the host until the crash ends it; the sender goes on.
    DWORD crashHost(const std::string& step, const std::string& extra = {}) const {
        return runCrashing(hostCommand(extra), temporary_.path(), {"QMTP_ON_START=" + step}, kCrashTimeoutMs);
    }

    // The sender's queue, one subfolder per report, inside the temporary folder the crashing host
    // gets as TMP and TEMP.
    std::string reportRoot() const { return temporary_.path() + "\\quorvelmeet crash reports"; }

    // Drops as many entries from the front of the listing as SetUp counted and returns the rest.
    std::vector<Received> newlyReceived() const {
        std::vector<Received> all = receivedReports(collector_.received);
        return std::vector<Received>(all.begin() + static_cast<long>(receivedBefore_), all.end());
    }

    bool queueEmpty() const { return subfolders(reportRoot()).empty(); }

    // Members are built in declaration order: collector_ is filled before authority_ reads its CA
    // path, and the installation and planted log exist before SetUp runs; all are undone in
    // reverse order.
    CollectorPlace collector_;
    TrustedTestAuthority authority_{collector_.authority};
    TemporaryFolder temporary_{"crash upload"};
    TestInstallation installation_{kProduct};
    HostLogWithToken log_;
    size_t receivedBefore_ = 0;
};

// True for values of NTSTATUS error severity (top two bits set): 0xC0000005 gives true,
// runCrashing's timeout code 0xDEAD gives false.
bool isErrorStatus(DWORD code) {
    return (code & 0xC0000000) == 0xC0000000;
}

// Send: the dialog says what happened and what the report holds, takes the
// e-mail and the description, and the collector gets exactly one report
// with the protocol's fields; the token is hidden wherever it was text.
TEST_F(CrashUpload, SendDeliversOneReportAndEmptiesTheQueue) {
    // Only the host dies; the sender that shows the dialog keeps running after runCrashing
    // returns.
    const DWORD exitCode = crashHost("crash");
    EXPECT_TRUE(isErrorStatus(exitCode)) << std::hex << exitCode;

    const HWND dialog = waitForConsentDialog();
    ASSERT_NE(nullptr, dialog) << "no consent dialog";
    EXPECT_EQ(localizedText("en", kMsgCrashReportTitle), windowText(dialog));
    EXPECT_EQ(localizedText("en", kMsgCrashReportClosed), itemText(dialog, kConsentMessageId));
    EXPECT_EQ(localizedText("en", kMsgCrashReportPrivacy), itemText(dialog, kConsentPrivacyId));
    const std::string contents = itemText(dialog, kConsentContentsId);
    // The two spaces after each file name are part of the expected layout.
    for (const char* part : {"The report holds, in all ", " MB\n", "crashdump.dmp  ", "report.txt  ",
                             "screenshot.bmp  ", "quorvelmeet.log  "})
        EXPECT_TRUE(contains(contents, part)) << part << " in\n" << contents;
    EXPECT_EQ("Send", itemText(dialog, IDOK));
    EXPECT_EQ("Don't send", itemText(dialog, IDCANCEL));
    EXPECT_EQ("Show the files", itemText(dialog, kConsentShowFilesId));
    SetDlgItemTextA(dialog, kConsentEmailId, "user@example.org");
    SetDlgItemTextA(dialog, kConsentDescriptionId, "It closed\r\nwhen I opened scene 2");
    press(dialog, IDOK);

    // The queue empties only once sending is over, so it is the signal to read what the collector
    // got.
    ASSERT_TRUE(waitUntil([this] { return queueEmpty(); }, kDeliveryTimeoutMs)) << "the report is still queued";
    const std::vector<Received> received = newlyReceived();
    ASSERT_EQ(1u, received.size());
    const std::string& fields = received[0].fields;
    // The description's CRLF arrives escaped in fields.json, hence the doubled backslashes here.
    for (const std::string& field : {jsonField("appname", "quorvelmeet"), jsonField("appversion", "1.4.6.8405"),
                                     jsonField("emailfrom", "user@example.org"),
                                     jsonField("description", "It closed\\r\\nwhen I opened scene 2"),
                                     jsonField("emailsubject", "quorvelmeet crash report")})
        EXPECT_TRUE(contains(fields, field)) << field << " in\n" << fields;
    const std::string files = received[0].folder + "files\\";
    const std::string description = readWholeFile(files + "report.txt");
    EXPECT_TRUE(contains(description, "application: quorvelmeet\r\n")) << description;
    EXPECT_TRUE(contains(description, "reason: unhandled exception\r\n")) << description;
    EXPECT_TRUE(contains(description, "-token (hidden)")) << description;
    EXPECT_TRUE(contains(description, "copied as quorvelmeet.log")) << description;
    EXPECT_EQ("I|started with -scene 2 -token (hidden) -language en\r\nW|second line\r\n",
              readWholeFile(files + "quorvelmeet.log"));
    // The token must appear nowhere in report.txt, not only after -token.
    EXPECT_FALSE(contains(description, kToken));
    EXPECT_TRUE(fileExists(files + "crashdump.dmp"));
    EXPECT_TRUE(fileExists(files + "screenshot.bmp"));
}

// Don't send, after a crash whose heap was corrupt, in the run's Spanish:
// nothing reaches the collector and nothing stays.
TEST_F(CrashUpload, DontSendAfterAHeapCorruptionLeavesNothing) {
    const DWORD exitCode = crashHost("heapcrash", " -language es");
    EXPECT_TRUE(isErrorStatus(exitCode)) << std::hex << exitCode;

    const HWND dialog = waitForConsentDialog();
    ASSERT_NE(nullptr, dialog) << "no consent dialog";
    EXPECT_EQ(localizedText("es", kMsgCrashReportTitle), windowText(dialog));
    EXPECT_EQ(localizedText("es", kMsgCrashReportClosed), itemText(dialog, kConsentMessageId));
    EXPECT_TRUE(contains(itemText(dialog, kConsentContentsId), "crashdump.dmp  "));
    EXPECT_EQ("No enviar", itemText(dialog, IDCANCEL));
    press(dialog, IDCANCEL);

    // Don't send must clear the queue too, with nothing received.
    ASSERT_TRUE(waitUntil([this] { return queueEmpty(); }, kDeliveryTimeoutMs)) << "the report is still there";
    EXPECT_TRUE(newlyReceived().empty());
}

// With the collector down the report stays, tried once; the next host
// start sends it, once, in the background of a run that starts as usual.
TEST_F(CrashUpload, AReportTheCollectorMissedGoesAtTheNextStart) {
    // Delivery to downPort fails, so the report stays queued with its failure recorded.
    installation_.setText("crashReportServer", collector_.address(collector_.downPort));
    crashHost("crash");
    const HWND dialog = waitForConsentDialog();
    ASSERT_NE(nullptr, dialog) << "no consent dialog";
    press(dialog, IDOK);
    // Captured by reference so the assertion message shows the last queue.txt read.
    std::string record;
    const auto triedOnce = [&] {
        const std::vector<std::string> queued = subfolders(reportRoot());
        // Reads queue.txt only while exactly one report is queued, else the wait goes on. The
        // newlines around each key keep "tries=1" from matching "tries=10".
        record = queued.size() == 1 ? readWholeFile(reportRoot() + "\\" + queued[0] + "\\queue.txt") : "";
        return contains(record, "\ntries=1\n");
    };
    ASSERT_TRUE(waitUntil(triedOnce, kDeliveryTimeoutMs)) << record;
    EXPECT_TRUE(contains(record, "\ndecision=send\n")) << record;
    EXPECT_TRUE(contains(record, "\nfailure=the collector cannot be reached (error ")) << record;
    EXPECT_TRUE(newlyReceived().empty());

    installation_.setText("crashReportServer", collector_.address(collector_.port));
    // This start runs under the debugger, which runCrashing avoids, so its variables are set in
    // the test process; the block ends before the assertions, restoring them.
    DebugRun run;
    {
        ScopedVariable temporary("TMP", temporary_.path());
        ScopedVariable temp("TEMP", temporary_.path());
        ScopedVariable steps("QMTP_ON_START", "quit");
        run = runUnderDebugger(hostCommand());
    }
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0u, run.exitCode);
    // Exactly one qmStart line: the host starts as usual while the queued report goes out.
    EXPECT_EQ(1u, run.linesStartingWith("T|qmStart").size());
    const auto queued = [this] {
        const std::vector<std::string> left = subfolders(reportRoot());
        return left.empty() ? std::string() : readWholeFile(reportRoot() + "\\" + left[0] + "\\queue.txt");
    };
    ASSERT_TRUE(waitUntil([this] { return queueEmpty(); }, kDeliveryTimeoutMs)) << "still queued:\n" << queued();
    EXPECT_EQ(1u, newlyReceived().size());
}

// A Keep record with the given creation time; every planted record gets the same fixed GUID.
QueueRecord keptRecord(std::int64_t createdAt) {
    QueueRecord record;
    record.guid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    record.applicationName = "quorvelmeet";
    record.applicationVersion = "1.4.6.8405";
    record.decision = ReportDecision::Keep;
    record.createdAt = createdAt;
    return record;
}

// FILETIME counts 100-ns steps since 1601; subtracting the 1601-to-1970 offset and dividing by
// 10^7 gives Unix seconds, the unit createdAt takes here.
std::int64_t secondsNow() {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    return static_cast<std::int64_t>((value.QuadPart - 116444736000000000ULL) / 10000000ULL);
}

// Sending off: no one is asked and the report is kept; N kept reports and
// the new one leave N, the oldest gone.
TEST_F(CrashUpload, KeptReportsStayWithinTheirCount) {
    constexpr int kKept = 5;  // the queue's bound
    // Sending off means no dialog, so the test never waits for one.
    installation_.setDword("crashReportSending", 0);
    CreateDirectoryA(reportRoot().c_str(), nullptr);
    std::vector<std::string> planted;
    // i=0 is created 36000 s ago and i=4 21600 s ago, so planted[0] is the oldest and the one that
    // must go when the new report makes six.
    for (int i = 0; i < kKept; ++i) {
        planted.push_back(reportRoot() + "\\quorvelmeet-2026010" + std::to_string(i + 1) + "T000000Z-" +
                          std::to_string(100 + i));
        ASSERT_TRUE(CreateDirectoryA(planted.back().c_str(), nullptr));
        writeWholeFile(planted.back() + "\\report.txt", "planted\r\n");
        writeWholeFile(planted.back() + "\\queue.txt", formatQueueRecord(keptRecord(secondsNow() - 3600 * (10 - i))));
    }
    crashHost("crash");
    // Both must hold: five folders left and planted[0] gone.
    const auto trimmed = [&] { return subfolders(reportRoot()).size() == kKept && !fileExists(planted[0]); };
    ASSERT_TRUE(waitUntil(trimmed, kDeliveryTimeoutMs)) << subfolders(reportRoot()).size() << " reports";
    for (int i = 1; i < kKept; ++i)
        EXPECT_TRUE(fileExists(planted[i])) << planted[i];
    std::string newest;
    // The new report is the only folder without the planted name prefix.
    for (const std::string& name : subfolders(reportRoot())) {
        if (name.rfind("quorvelmeet-2026010", 0) != 0)
            newest = reportRoot() + "\\" + name + "\\";
    }
    ASSERT_FALSE(newest.empty());
    EXPECT_TRUE(contains(readWholeFile(newest + "queue.txt"), "\ndecision=keep\n"));
    EXPECT_TRUE(fileExists(newest + "crashdump.dmp"));
    EXPECT_TRUE(newlyReceived().empty());
}

// Crash reports off: no reporter, no report, whatever the crash.
TEST_F(CrashUpload, TheAdministratorsOffWins) {
    // With crashReports 0 no reporter is started, so nothing catches the crash.
    installation_.setDword("crashReports", 0);
    DebugRun run;
    {
        ScopedVariable temporary("TMP", temporary_.path());
        ScopedVariable temp("TEMP", temporary_.path());
        ScopedVariable steps("QMTP_ON_START", "crash");
        DebugRunOptions options;
        options.timeoutMs = kCrashTimeoutMs;
        // Under the debugger to read the host's lines; the crash must still end it with an error
        // status.
        run = runUnderDebugger(hostCommand(), options);
    }
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.hasLine("crash reporting: off (the administrator's crashReports switch)\n"));
    EXPECT_TRUE(run.linesStartingWith("crash reporter:").empty());
    EXPECT_TRUE(isErrorStatus(run.exitCode)) << std::hex << run.exitCode;
    // Not even the report root is created.
    EXPECT_FALSE(fileExists(reportRoot()));
}

}  // namespace
