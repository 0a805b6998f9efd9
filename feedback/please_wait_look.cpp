#include "please_wait_look.h"

#include "window_dpi.h"

namespace {

// Showings follow one another; a late thread of an earlier one may still
// read while the next one keeps its look, so the pointer is swapped whole.
std::shared_ptr<const PleaseWaitLook> keptLook;

}  // namespace

PleaseWaitLook::PleaseWaitLook(UINT dpi_)
    : dpi(dpi_), barHeight(scaledForDpi(kPleaseWaitBarHeight, dpi_)), margin(scaledForDpi(kPleaseWaitMargin, dpi_)) {
    // The stock font is made for the system's DPI; a monitor of another one
    // gets a copy of it scaled.
    font = GetStockObject(DEFAULT_GUI_FONT);
    const UINT fontDpi = systemDpi();
    LOGFONTA description = {};
    if (dpi != fontDpi && GetObjectA(font, sizeof description, &description)) {
        description.lfHeight = MulDiv(description.lfHeight, static_cast<int>(dpi), static_cast<int>(fontDpi));
        scaledFont_.reset(CreateFontIndirectA(&description));
        if (scaledFont_)
            font = scaledFont_.get();
    }

    // The system's information icon, drawn for the icon size at `dpi`.
    const PerMonitorDpiFunctions& functions = perMonitorDpiFunctions();
    const int size = functions.getSystemMetricsForDpi
                         ? functions.getSystemMetricsForDpi(SM_CXICON, dpi)
                         : MulDiv(GetSystemMetrics(SM_CXICON), static_cast<int>(dpi), static_cast<int>(systemDpi()));
    ownIcon_.reset(static_cast<HICON>(
        LoadImageA(nullptr, reinterpret_cast<LPCSTR>(IDI_INFORMATION), IMAGE_ICON, size, size, 0)));
    // The shared one of the system's own size, else: never destroyed.
    HICON shown = ownIcon_ ? ownIcon_.get() : LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_INFORMATION));
    ICONINFO info = {};
    if (!shown || !GetIconInfo(shown, &info))
        return;
    UniqueGdiObject colour(info.hbmColor);
    UniqueGdiObject mask(info.hbmMask);
    icon = shown;
    BITMAP bitmap = {};
    if (colour && GetObjectA(colour.get(), sizeof bitmap, &bitmap)) {
        iconWidth = bitmap.bmWidth;
        iconHeight = bitmap.bmHeight;
    }
}

std::shared_ptr<const PleaseWaitLook> keptPleaseWaitLook() {
    return std::atomic_load(&keptLook);
}

void keepPleaseWaitLook(std::shared_ptr<const PleaseWaitLook> look) {
    std::atomic_store(&keptLook, std::move(look));
}
