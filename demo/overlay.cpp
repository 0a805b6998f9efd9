/*
 * Paints the text overlay over a finished frame. draw picks the English or Spanish strings from
 * the state's language and builds the top lines from whichever state fields are set. It writes
 * each line with a black shadow under it, then draws a white rule and the key help along the
 * bottom of the area. Every size passes through scaledForDpi for the given DPI. The font is kept
 * in the painter and made again only when the DPI differs from the one it was made for, so one
 * painter is meant to serve frame after frame.
 */
#include "overlay.h"

#include <vector>

#include "base/gdi_scope.h"
#include "base/window_dpi.h"
#include "text_encoding.h"

namespace qo {
namespace {

// One language's fixed strings; draw reads a single Texts for the whole call, so the lines and the
// key help are always in the same language.
struct Texts {
    const char* scene;
    const char* orbit;
    const char* walk;
    const char* keys;
    const char* typed;
    const char* picked;
    const char* paused;
    const char* scale;
};

// Each initialiser lists its strings in the order of the Texts fields, so a string added to one
// table must go in the same place in the other.
const Texts kEnglish = {"Scene", "Orbit", "Walk",
                        "Drag: turn  Wheel: zoom  Side wheel: turn  0-9: scene  F11: full screen  Esc: quit",
                        "Typed", "Clicked", "Paused", "Scale"};
const Texts kSpanish = {"Escena", "Órbita", "Paseo",
                        "Arrastrar: girar  Rueda: zoom  Rueda lateral: girar  0-9: escena  F11: pantalla completa  "
                        "Esc: salir",
                        "Texto", "Pulsado", "En pausa", "Escala"};

// Sizes at 100 %, in pixels.
constexpr int kTextPoints = 9;
// Line pitch and margins below are at 96 DPI and get multiplied up per call, so the gaps grow with
// the font.
constexpr int kLineHeight = 18;
constexpr int kLeft = 10;
constexpr int kTop = 8;
constexpr int kBottom = 6;
constexpr int kShadowOffset = 1;
constexpr int kRuleWidth = 2;  // the line above the key help

// Draws the black copy first, offset down and right, then the coloured copy on top of it. The
// offset is 1 pixel at 100 % and scaled with the DPI by the caller.
void drawShadowedText(HDC dc, int x, int y, const std::wstring& text, COLORREF colour, int shadowOffset) {
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, x + shadowOffset, y + shadowOffset, text.c_str(), static_cast<int>(text.size()));
    SetTextColor(dc, colour);
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

void OverlayPainter::draw(HDC dc, const RECT& area, const OverlayState& state, UINT dpi) {
    // Any language other than exactly "es", the empty string included, gets English.
    const Texts& t = state.language == "es" ? kSpanish : kEnglish;
    std::vector<std::string> lines;
    if (!state.title.empty())
        lines.push_back(state.title);
    // The scale shown is 100 put through the same DPI scaling as the pixel sizes, so it reads as
    // the window's scale in percent.
    lines.push_back(std::string(t.scene) + ": " + state.sceneName + "  (" + (state.walking ? t.walk : t.orbit) +
                    ")  " + t.scale + ": " + std::to_string(scaledForDpi(100, dpi)) + " %");
    if (!state.token.empty())
        lines.push_back("token: " + state.token);
    if (!state.picked.empty())
        lines.push_back(std::string(t.picked) + ": " + state.picked);
    if (!state.typed.empty())
        lines.push_back(std::string(t.typed) + ": " + state.typed);
    if (state.paused)
        lines.push_back(t.paused);

    // The font is made on the first call (font_ empty) and again on a DPI change. The negative
    // height asks for a character height: at 96 DPI, 9 * 96 / 72 gives 12 pixels.
    if (!font_ || fontDpi_ != dpi) {
        font_.reset(CreateFontW(-MulDiv(kTextPoints, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
        fontDpi_ = dpi;
    }
    SelectedObject font(dc, font_.get());
    // Without a transparent background each TextOutW would fill its text box over the scene.
    SetBkMode(dc, TRANSPARENT);
    const int lineHeight = scaledForDpi(kLineHeight, dpi);
    const int left = static_cast<int>(area.left) + scaledForDpi(kLeft, dpi);
    const int shadow = scaledForDpi(kShadowOffset, dpi);
    int y = static_cast<int>(area.top) + scaledForDpi(kTop, dpi);
    for (const std::string& line : lines) {
        // The lines are UTF-8 and TextOutW takes UTF-16, so each is widened from CP_UTF8 per
        // frame.
        drawShadowedText(dc, left, y, widen(line, CP_UTF8), RGB(255, 255, 255), shadow);
        y += lineHeight;
    }

    // The key help sits one line height plus the bottom margin above the area's bottom, however
    // many top lines there are.
    const int keysTop = static_cast<int>(area.bottom) - lineHeight - scaledForDpi(kBottom, dpi);
    const int rule = scaledForDpi(kRuleWidth, dpi);
    // The rule is one rule width tall and ends one rule width above the key line. It runs from the
    // text's left margin to the same margin from the right edge.
    RECT ruleRect = {left, keysTop - 2 * rule, static_cast<int>(area.right) - scaledForDpi(kLeft, dpi),
                     keysTop - rule};
    FillRect(dc, &ruleRect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    drawShadowedText(dc, left, keysTop, widen(t.keys, CP_UTF8), RGB(255, 255, 230), shadow);
}

}  // namespace qo
