// A minimal product library: everything the host's contract asks and
// nothing more. It answers the update check at once (no update), stores its
// loop in qmStart, says it is ready, restarts when its owner asks and says
// it stopped from qmStop. Every export is noexcept-clean: nothing here
// throws, and a real product must catch what its own code throws.
#include <windows.h>

#include "qm/loop_delegate.h"
#include "qm/product_library.h"

#define EXPORT extern "C" __declspec(dllexport)

namespace {

class Loop : public qm::ProductLoop {
public:
    void onFocusLost() override {}
    void onFocusGained() override {}
    void onRestored() override {}
    void onMinimized() override {}
    void onLowMemory() override {}
    bool canClose() override { return true; }
    bool hasFocus() override { return false; }
    int onText(const char*, int) override { return 0; }
    int onRecord(const void*) override { return 0; }
};

Loop loop;
// No lock: the host calls nothing else of the library while qmStop runs,
// and nothing at all after it began.
qm::QMLoopDelegate* delegate = nullptr;

}  // namespace

EXPORT bool __cdecl qmUpdateSystem(qm::LaunchParameters*, HWND, QMUpdateCheckDoneFn done, void*) {
    done();
    return true;
}

EXPORT bool __cdecl qmUpdateSystemGetData(qm::UpdateData* data) {
    data->flags = 0;
    return true;
}

EXPORT void __cdecl qmUpdateSystemRelease() {}
EXPORT void __cdecl qmPreInit() {}
EXPORT int __cdecl qmInit(qm::LaunchParameters*, const qm::HostVersion*) { return 0; }
EXPORT int __cdecl qmIsFullScreen() { return 0; }

EXPORT int __cdecl qmStart(qm::QMLoopDelegate* hostDelegate, int, int, HWND, HWND, int) {
    hostDelegate->loop = &loop;
    delegate = hostDelegate;
    hostDelegate->productReady();
    return 0;
}

EXPORT void __cdecl qmStop() {
    qm::QMLoopDelegate* stopped = delegate;
    delegate = nullptr;
    if (stopped)
        stopped->productStopped();
}

EXPORT void __cdecl qmResize(int, int, int) {}
EXPORT void __cdecl qmTextInput(const char*) {}
EXPORT void __cdecl qmWinEvent(HWND, UINT, WPARAM, LPARAM, int*) {}
EXPORT void __cdecl qmKeyEvent() {}

EXPORT void __cdecl qmReset(const char* text) {
    if (delegate)
        delegate->reset(text);
}
