/*
 * Binds each of the library's thirteen entry points through bindEntryPoint, giving each a fallback
 * function and a mode for a missing export. Ten fallbacks throw a fixed message text, which
 * guardedProductCall catches and logs. The three update-check fallbacks instead quietly report
 * that no check ran.
 */
#include "entry_point_binding.h"

#include <cstdio>

#include "entry_points.h"

namespace {

// A fallback for a missing export: throws "<name> not implemented".
template <typename Fn, const char* const* Text>
struct Thrower;
// Matches any plain function pointer type, so one template covers every entry point's signature;
// call takes the same arguments and declares the same result, though it never returns.
template <typename R, typename... Args, const char* const* Text>
struct Thrower<R (*)(Args...), Text> {
    // Throws the const char* itself, not a std::string, because guardedProductCall catches exactly
    // that type and logs the text.
    static R call(Args...) { throw *Text; }
};

const char* const kPreInitMissing = "qmPreInit not implemented";
const char* const kInitMissing = "qmInit not implemented";
const char* const kStartMissing = "qmStart not implemented";
const char* const kStopMissing = "qmStop not implemented";
const char* const kResizeMissing = "qmResize not implemented";
const char* const kIsFullScreenMissing = "qmIsFullScreen not implemented";
const char* const kTextInputMissing = "qmTextInput not implemented";
const char* const kWinEventMissing = "qmWinEvent not implemented";
const char* const kKeyEventMissing = "qmKeyEvent not implemented";
const char* const kResetMissing = "qmReset not implemented: this product cannot be reset";

// Reports the check as not running, so the host goes on without waiting for `done`.
bool __cdecl updateSystemFallback(qm::LaunchParameters*, HWND, QMUpdateCheckDoneFn, void*) { return false; }
// Fills nothing, so the data keeps the flags 0 and empty texts the host passed in.
bool __cdecl getDataFallback(qm::UpdateData*) { return false; }
void __cdecl releaseFallback() {}

}  // namespace

void showEntryPointMissing(const char* name) {
    // Zero-filled, and snprintf cuts a long name short, so the text always ends within the 256
    // bytes.
    char text[256] = {};
    std::snprintf(text, sizeof text, "Application can't be initialized.\n\n(%s entry point not found)", name);
    MessageBoxA(nullptr, text, "ERROR", MB_ICONERROR);
}

namespace {

// What stands in for an entry point the library lacks, and what its absence
// means; one for each entry of the list, by its name.
template <typename Fn>
struct Stand {
    Fn fallback;
    MissingEntryPoint missing;
};
// Every entry below uses this mode except qmKeyEvent, which the host never calls, and qmReset.
constexpr MissingEntryPoint kRequired = MissingEntryPoint::BoxAndFailure;

namespace stands {
const Stand<qmUpdateSystemFn> qmUpdateSystem{&updateSystemFallback, kRequired};
const Stand<qmUpdateSystemGetDataFn> qmUpdateSystemGetData{&getDataFallback, kRequired};
const Stand<qmUpdateSystemReleaseFn> qmUpdateSystemRelease{&releaseFallback, kRequired};
const Stand<qmPreInitFn> qmPreInit{&Thrower<qmPreInitFn, &kPreInitMissing>::call, kRequired};
const Stand<qmInitFn> qmInit{&Thrower<qmInitFn, &kInitMissing>::call, kRequired};
const Stand<qmStartFn> qmStart{&Thrower<qmStartFn, &kStartMissing>::call, kRequired};
const Stand<qmStopFn> qmStop{&Thrower<qmStopFn, &kStopMissing>::call, kRequired};
const Stand<qmResizeFn> qmResize{&Thrower<qmResizeFn, &kResizeMissing>::call, kRequired};
const Stand<qmIsFullScreenFn> qmIsFullScreen{&Thrower<qmIsFullScreenFn, &kIsFullScreenMissing>::call, kRequired};
const Stand<qmTextInputFn> qmTextInput{&Thrower<qmTextInputFn, &kTextInputMissing>::call, kRequired};
const Stand<qmWinEventFn> qmWinEvent{&Thrower<qmWinEventFn, &kWinEventMissing>::call, kRequired};
// Its fallback throws like the others, but the host never calls this entry point.
const Stand<qmKeyEventFn> qmKeyEvent{&Thrower<qmKeyEventFn, &kKeyEventMissing>::call, MissingEntryPoint::Accepted};
const Stand<qmResetFn> qmReset{&Thrower<qmResetFn, &kResetMissing>::call, MissingEntryPoint::FailureOnly};
}  // namespace stands

}  // namespace

// Every entry of the one list, in its order: an entry point added to the
// list without a stand does not build.
bool bindEntryPoints(HMODULE module) {
    // The &= never skips the right side, so each entry is still bound after an earlier one fails.
    bool ok = true;
#define QM_BIND_ENTRY_POINT(name) \
    ok &= bindEntryPoint(module, entryPoints.name, #name, stands::name.fallback, stands::name.missing);
    QM_PRODUCT_ENTRY_POINTS(QM_BIND_ENTRY_POINT)
#undef QM_BIND_ENTRY_POINT
    return ok;
}
