// The installation's configuration as initialize() reads it, values of any
// length; and initialize() run again, as a reset runs it: what the main
// loop uses between the runs stays in place.
#include <gtest/gtest.h>

#include <ostream>

#include "debug_harness.h"
#include "host_state.h"
#include "main_window_proc.h"
#include "message_box_watcher.h"
#include "private_messages.h"
#include "qm_standalone.h"
#include "registry_text.h"
#include "row_name.h"
#include "test_files.h"
#include "test_installation.h"

namespace {

// A value as the registry holds it, and the text it reads as.
struct RegistryTextRow {
    const char* name;
    DWORD type;
    std::string data;  // the value's bytes, a terminator included where there is one
    std::string text;
};

void PrintTo(const RegistryTextRow& row, std::ostream* out) { *out << row.name; }

std::string withTerminator(const std::string& text) { return text + '\0'; }

class RegistryText : public testing::TestWithParam<RegistryTextRow> {};

// Whatever its length, a value reads whole: a configured folder is never
// taken for a missing one. 259 characters and their terminator are the most
// that a 260-byte buffer holds.
TEST_P(RegistryText, ReadsTheValueWhole) {
    const RegistryTextRow& row = GetParam();
    TestInstallation installation("e2eregistrytext");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, installation.keyPath().c_str(), 0, KEY_SET_VALUE, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "value", 0, row.type, reinterpret_cast<const BYTE*>(row.data.data()),
                                            static_cast<DWORD>(row.data.size())));
    RegCloseKey(key);
    std::string read = "untouched";
    ASSERT_TRUE(readRegistryText(HKEY_LOCAL_MACHINE, installation.keyPath(), "value", read));
    EXPECT_EQ(row.text.size(), read.size());
    EXPECT_EQ(row.text, read);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RegistryText,
    testing::Values(RegistryTextRow{"Empty", REG_SZ, withTerminator(""), ""},
                    RegistryTextRow{"OneCharacter", REG_SZ, withTerminator("C"), "C"},
                    RegistryTextRow{"Of259", REG_SZ, withTerminator(std::string(259, 'a')), std::string(259, 'a')},
                    RegistryTextRow{"Of260", REG_SZ, withTerminator(std::string(260, 'b')), std::string(260, 'b')},
                    RegistryTextRow{"Of261", REG_SZ, withTerminator(std::string(261, 'c')), std::string(261, 'c')},
                    RegistryTextRow{"Of4096", REG_EXPAND_SZ, withTerminator(std::string(4096, 'd')),
                                    std::string(4096, 'd')},
                    RegistryTextRow{"Of100000", REG_SZ, withTerminator(std::string(100000, 'e')),
                                    std::string(100000, 'e')},
                    RegistryTextRow{"WithoutTerminator", REG_BINARY, std::string(300, 'f'), std::string(300, 'f')},
                    RegistryTextRow{"UpToTheFirstNul", REG_BINARY, std::string("ab\0cd", 5), "ab"}),
    RowName());

TEST(RegistryTextAbsent, LeavesTheTextUntouched) {
    TestInstallation installation("e2eregistrytext");
    std::string read = "untouched";
    EXPECT_FALSE(readRegistryText(HKEY_LOCAL_MACHINE, installation.keyPath(), "missing", read));
    EXPECT_FALSE(readRegistryText(HKEY_LOCAL_MACHINE, installation.keyPath() + "\\missing", "value", read));
    EXPECT_EQ("untouched", read);
}

// The main window class of the tests below, for the product `product`.
void registerMainWindowClass(QMStandAlone& application, const std::string& product, const wchar_t* className) {
    application.params.product = product;
    application.windowClassName = className;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = application.instance;
    windowClass.lpszClassName = application.windowClassName.c_str();
    RegisterClassExW(&windowClass);
}

// Ends what initialize() made: the main window and the messages it posted.
void destroyMainWindow() {
    const HWND window = mainWindow.load();
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    MSG message;  // the checks' completions and WM_DESTROY's quit
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// Folders longer than 260 bytes are configured folders, not missing ones:
// the libraries come from the one configured (not the executable's folder),
// and the staging folder lets the start go on.
TEST(Initialize, TakesConfiguredFoldersOfAnyLength) {
    TestInstallation installation("e2einitlong");
    TemporaryFolder staging("qm-init-long");
    std::string libraries = testBinaryDirectory();
    libraries.pop_back();
    std::string longLibraries = libraries;
    while (longLibraries.size() <= 300)
        longLibraries += "\\.";
    std::string longStaging = staging.path();
    while (longStaging.size() <= 300)
        longStaging += "\\.";
    installation.setText("libFilePath", longLibraries);
    installation.setText("updateFilePath", longStaging);
    installation.setBinaryByte("skipUpdates", 1);

    QMStandAlone application(GetModuleHandleW(nullptr), L"initialize test");
    registerMainWindowClass(application, "e2einitlong", L"STAGEENGINE.E2EINITLONG");
    MessageBoxWatcher boxes;
    EXPECT_TRUE(application.initialize());
    EXPECT_EQ(longLibraries, application.libraryDirectory);
    for (const RecordedBox& box : boxes.boxes())
        ADD_FAILURE() << "box: " << box.text;
    destroyMainWindow();
}

// The main loop queries the low-memory notification after every message:
// the handle it queries is made once and never replaced (nor closed) by a
// reset's initialize.
TEST(Initialize, AResetsInitializeKeepsTheLowMemoryNotification) {
    TestInstallation installation("e2einitagain");
    TemporaryFolder staging("qm-init-again");
    std::string libraries = testBinaryDirectory();
    libraries.pop_back();
    installation.setText("libFilePath", libraries);
    installation.setText("updateFilePath", staging.path());
    installation.setBinaryByte("skipUpdates", 1);

    QMStandAlone application(GetModuleHandleW(nullptr), L"initialize test");
    registerMainWindowClass(application, "e2einitagain", L"STAGEENGINE.E2EINITAGAIN");

    const HANDLE notification = application.lowMemoryNotification.get();
    EXPECT_NE(nullptr, notification);
    ASSERT_TRUE(application.initialize());
    EXPECT_EQ(notification, application.lowMemoryNotification.get());
    EXPECT_TRUE(application.initialize());
    EXPECT_EQ(notification, application.lowMemoryNotification.get());
    BOOL low = TRUE;
    EXPECT_TRUE(QueryMemoryResourceNotification(notification, &low));
    destroyMainWindow();
}

}  // namespace
