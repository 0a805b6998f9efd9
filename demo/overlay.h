#pragma once
// The texts drawn over the scene, in English or Spanish, sized for the
// window's DPI.
#include <windows.h>

#include <string>

#include "base/unique_handle.h"

namespace qo {

struct OverlayState {
    std::string language;  // "es" for Spanish, anything else English
    std::string title;
    std::string token;
    std::string sceneName;
    std::string typed;     // UTF-8
    std::string picked;    // the object last clicked
    bool walking = false;
    bool paused = false;
};

// Draws the overlay; keeps its font from frame to frame and makes it again
// when the DPI changes (the window went to another monitor).
class OverlayPainter {
public:
    // Into `dc` (any device context) within `area`, for a window at `dpi`.
    void draw(HDC dc, const RECT& area, const OverlayState& state, UINT dpi);

private:
    UniqueGdiObject font_;
    UINT fontDpi_ = 0;
};

}  // namespace qo
