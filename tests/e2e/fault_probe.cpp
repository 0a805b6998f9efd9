// A small GUI program for the harness tests: it calls a function at the
// address 0xA0, as a call through a stale record would, and so dies of an
// access violation while executing there.
#include <windows.h>

namespace {

using Function = void (*)();

// Not inlined, so that the faulting call's return address lies in this
// program.
__declspec(noinline) void callThrough(volatile Function* target) {
    (*target)();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    OutputDebugStringA("fault probe: calling 0xA0\n");
    volatile Function target = reinterpret_cast<Function>(static_cast<UINT_PTR>(0xA0));
    callThrough(&target);
    return 0;
}
