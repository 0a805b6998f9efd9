// Asks a running host to close, as its window's close box would: posts
// WM_CLOSE to the main window of the product named on the command line
// (default quorvelmeet). Exit code 0 when such a window was found.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qm/owner_protocol.h"

namespace {

const char kUsage[] =
    "usage: qo_close_host [PRODUCT]\n"
    "       qo_close_host -h | --help\n"
    "Posts WM_CLOSE to the main window of the running host of PRODUCT (default\n"
    "quorvelmeet), as its close box would.\n"
    "Exit codes: 0 asked, 1 no such window, 2 wrong arguments.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "qo_close_host: unknown option or extra argument\n%s", kUsage);
        return 2;
    }
    const std::string product = argc == 2 ? argv[1] : "quorvelmeet";
    const std::wstring windowClass = qm::windowClassNameFor(product);
    const HWND window = windowClass.empty() ? nullptr : FindWindowW(windowClass.c_str(), nullptr);
    if (!window)
        return 1;
    return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
}
