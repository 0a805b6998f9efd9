/*
 * Finds the crashed process's main window and saves what the screen shows of it as a BMP file.
 * findMainWindow prefers the foreground window and otherwise takes the first match EnumWindows
 * gives. writeWindowScreenshot copies the window's screen rectangle into a 24-bit DIB section,
 * then writes the file header, the info header and the pixels into a new file. The window is never
 * asked to paint, so a hung owner thread does not hold up the copy.
 */
#include "window_screenshot.h"

#include <vector>

#include "unique_handle.h"

namespace {

// Larger than any screen; bounds the buffer a corrupted rectangle could ask for.
constexpr LONG kMaxSide = 16384;
constexpr WORD kBitmapFileType = 0x4D42;  // "BM"

bool isMainWindowCandidate(HWND window, DWORD processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Windows that another window owns, such as dialogs, are skipped, as are hidden ones.
    return owner == processId && IsWindowVisible(window) && !GetWindow(window, GW_OWNER);
}

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK collectCandidate(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<Search*>(parameter);
    if (!isMainWindowCandidate(window, search.processId))
        return TRUE;
    search.found = window;
    // FALSE stops EnumWindows at the first match, which is the highest in z-order.
    return FALSE;
}


bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    // CREATE_NEW leaves an existing file at path untouched and fails instead.
    UniqueFileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace

HWND findMainWindow(DWORD processId) {
    const HWND foreground = GetForegroundWindow();
    if (foreground && isMainWindowCandidate(foreground, processId))
        return foreground;
    Search search{processId, nullptr};
    EnumWindows(collectCandidate, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool writeWindowScreenshot(HWND window, const std::string& path, std::string& error) {
    RECT rect = {};
    if (!window || IsIconic(window) || !GetWindowRect(window, &rect)) {
        error = "no visible main window";
        return false;
    }
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    // The bound caps the pixel buffer at 16384 × 16384 × 3 bytes, about 805 MB.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        error = "main window has no usable size";
        return false;
    }
    UniqueScreenDC screen(GetDC(nullptr));
    UniqueMemoryDC memory(screen ? CreateCompatibleDC(screen.get()) : nullptr);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // bottom-up, as BMP files are stored
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdiObject bitmap(memory ? CreateDIBSection(memory.get(), reinterpret_cast<BITMAPINFO*>(&header),
                                                     DIB_RGB_COLORS, &bits, nullptr, 0)
                                  : nullptr);
    if (!bitmap || !bits) {
        error = "unable to make a bitmap";
        return false;
    }
    const HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    // The copy comes from the screen DC, so whatever covers the window appears in the picture too.
    const bool copied = BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY) != FALSE;
    // GDI may batch drawing calls; flushing makes sure the copy is finished before the pixels are
    // read through bits.
    GdiFlush();
    SelectObject(memory.get(), previous);
    if (!copied) {
        error = "unable to copy the screen";
        return false;
    }
    // Each row of a 24-bit DIB is padded to 4 bytes: width 5 gives 15 bytes, rounded up to 16.
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    header.biSizeImage = imageSize;
    BITMAPFILEHEADER file = {};
    file.bfType = kBitmapFileType;
    // The pixels follow the two headers directly, because a 24-bit BI_RGB bitmap has no colour
    // table.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + imageSize;

    std::vector<unsigned char> bytes;
    bytes.reserve(file.bfSize);
    const auto append = [&bytes](const void* data, size_t size) {
        const auto* first = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), first, first + size);
    };
    append(&file, sizeof file);
    append(&header, sizeof header);
    append(bits, imageSize);
    if (!writeFile(path, bytes)) {
        error = "unable to write " + path;
        return false;
    }
    return true;
}
