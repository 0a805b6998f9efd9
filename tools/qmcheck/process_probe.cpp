#include "process_probe.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr DWORD kHandleStep = 4;
// Handle values are reused lowest first, so a long run of unused values
// means the table ends.
constexpr DWORD kUnusedHandlesAtEnd = 1024;
// How much of a thread's stack is searched for return addresses.
constexpr DWORD kStackSearchBytes = 256 * 1024;

std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
    return text;
}

// Whether the bytes before `address` end in a call instruction, so that
// the value on the stack is a return address rather than stale data.
bool followsCall(HANDLE process, DWORD address) {
    BYTE code[7] = {};
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(static_cast<UINT_PTR>(address - sizeof code)), code,
                           sizeof code, &read) ||
        read != sizeof code)
        return false;
    auto callThrough = [&](size_t at, unsigned mod) {  // FF /2 with the given addressing mode
        return code[at] == 0xFF && ((code[at + 1] >> 3) & 7) == 2 && (code[at + 1] >> 6) == mod;
    };
    return code[2] == 0xE8 ||                                 // call rel32
           callThrough(5, 3) ||                               // call reg
           callThrough(5, 0) ||                               // call [reg]
           callThrough(4, 1) || callThrough(3, 1) ||          // call [reg+disp8], with SIB
           callThrough(1, 2) || callThrough(0, 2) ||          // call [reg+disp32], with SIB
           (code[1] == 0xFF && code[2] == 0x15);              // call [disp32]
}

}  // namespace

bool readDword(HANDLE process, DWORD address, DWORD& value) {
    SIZE_T read = 0;
    return ReadProcessMemory(process, reinterpret_cast<LPCVOID>(static_cast<UINT_PTR>(address)), &value, sizeof value,
                             &read) &&
           read == sizeof value;
}

DWORD imageSize(HANDLE process, DWORD base) {
    DWORD headers = 0;
    DWORD size = 0;
    // e_lfanew, then SizeOfImage in the optional header.
    if (!readDword(process, base + 0x3C, headers) || !readDword(process, base + headers + 0x50, size))
        return 0;
    return size;
}

size_t countHandles(HANDLE process) {
    size_t count = 0;
    DWORD unused = 0;
    for (DWORD value = kHandleStep; unused < kUnusedHandlesAtEnd; value += kHandleStep) {
        HANDLE copy = nullptr;
        if (DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(value)), GetCurrentProcess(),
                            &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            CloseHandle(copy);
            ++count;
            unused = 0;
        } else if (GetLastError() == ERROR_INVALID_HANDLE) {
            ++unused;
        } else {
            ++count;  // a handle that may not be duplicated is still open
            unused = 0;
        }
    }
    return count;
}

unsigned long long committedPrivateBytes(HANDLE process) {
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION region = {};
    for (UINT_PTR address = 0x10000;
         VirtualQueryEx(process, reinterpret_cast<LPCVOID>(address), &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        const UINT_PTR next = reinterpret_cast<UINT_PTR>(region.BaseAddress) + region.RegionSize;
        if (next <= address)
            break;
        address = next;
    }
    return total;
}

std::string moduleCodeOnStack(HANDLE process, HANDLE thread, DWORD stackBase, const ModuleRange& module) {
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    if (!GetThreadContext(thread, &context))
        return {};
    if (module.contains(context.Eip))
        return "runs at library+" + hex(context.Eip - module.base);
    if (stackBase <= context.Esp)
        return {};
    const DWORD length = std::min<DWORD>(stackBase - context.Esp, kStackSearchBytes);
    std::vector<DWORD> stack(length / sizeof(DWORD));
    SIZE_T read = 0;
    ReadProcessMemory(process, reinterpret_cast<LPCVOID>(static_cast<UINT_PTR>(context.Esp)), stack.data(),
                      stack.size() * sizeof(DWORD), &read);
    stack.resize(read / sizeof(DWORD));
    for (DWORD value : stack) {
        if (module.contains(value) && followsCall(process, value))
            return "waits in a call from library+" + hex(value - module.base);
    }
    return {};
}
