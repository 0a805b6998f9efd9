// initialize() run again, as a reset runs it: what the main loop uses
// between the runs stays in place.
#include <gtest/gtest.h>

#include "debug_harness.h"
#include "host_state.h"
#include "main_window_proc.h"
#include "private_messages.h"
#include "qm_standalone.h"
#include "test_files.h"
#include "test_installation.h"

namespace {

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
    application.params.product = "e2einitagain";
    application.windowClassName = L"STAGEENGINE.E2EINITAGAIN";
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = application.instance;
    windowClass.lpszClassName = application.windowClassName.c_str();
    RegisterClassExW(&windowClass);

    const HANDLE notification = application.lowMemoryNotification.get();
    EXPECT_NE(nullptr, notification);
    ASSERT_TRUE(application.initialize());
    EXPECT_EQ(notification, application.lowMemoryNotification.get());
    EXPECT_TRUE(application.initialize());
    EXPECT_EQ(notification, application.lowMemoryNotification.get());
    BOOL low = TRUE;
    EXPECT_TRUE(QueryMemoryResourceNotification(notification, &low));

    const HWND window = mainWindow.load();
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    MSG message;  // the checks' completions and WM_DESTROY's quit
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace
