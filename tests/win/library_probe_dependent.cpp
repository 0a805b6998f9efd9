// A library that imports a probe library, to see where the loader takes a
// dependency from.
#include <windows.h>

extern "C" __declspec(dllimport) const char* __cdecl probeIdentity();

extern "C" __declspec(dllexport) const char* __cdecl dependencyIdentity() {
    return probeIdentity();
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
