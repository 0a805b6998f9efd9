#pragma once
// The least a please-wait dialog can be, written as plainly as possible: a
// window on a thread of its own with the information icon, a text and a bar
// that advances once for each library loaded and shows the last one's name;
// up before the first library loads, and its thread's end awaited after the
// load. The floors show it so that the benchmarks can set the host's dialog
// beside the least such a dialog costs.
#include <windows.h>

#include <atomic>

#include "unique_handle.h"

class FloorDialog {
public:
    // Returns once the dialog is up, with a bar of `steps` steps.
    explicit FloorDialog(int steps);
    ~FloorDialog();
    FloorDialog(const FloorDialog&) = delete;
    FloorDialog& operator=(const FloorDialog&) = delete;

    // Loader side: one more library loaded; `fileName` outlives the dialog.
    void advance(const char* fileName);

private:
    static DWORD WINAPI run(void* self);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HWND window);

    const int steps_;
    std::atomic<int> loaded_{0};
    std::atomic<const char*> lastLoaded_{""};
    HWND window_ = nullptr;  // the dialog thread's; written before it signals `up_`
    UniqueKernelHandle up_;
    UniqueKernelHandle thread_;
};
