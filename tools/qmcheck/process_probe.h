#pragma once
// What a debugger reads from a 32-bit process it holds at a debug event.
#include <windows.h>

#include <string>

struct ModuleRange {
    DWORD base = 0;
    DWORD size = 0;
    bool contains(DWORD address) const { return size && address >= base && address - base < size; }
};

struct ResourceCount {
    size_t threads = 0;
    size_t handles = 0;
    unsigned long long committedBytes = 0;  // private memory only: what heaps and VirtualAlloc hold
};

bool readDword(HANDLE process, DWORD address, DWORD& value);
// The image size from the module's headers; 0 when they cannot be read.
DWORD imageSize(HANDLE process, DWORD base);
// Handles open in `process`: each handle value is tried by duplicating it.
size_t countHandles(HANDLE process);
unsigned long long committedPrivateBytes(HANDLE process);
// Where the thread runs code of `module`: its instruction pointer, or the
// first return address into the module on its live stack; empty when
// neither. `stackBase` is the top of its stack (from its thread block).
std::string moduleCodeOnStack(HANDLE process, HANDLE thread, DWORD stackBase, const ModuleRange& module);
