#pragma once
// What the please-wait dialog is made of at one DPI: its font, icon and
// sizes and, once a showing has measured its text, where its windows go.
// The last look made is kept for the process, so that the next showing at
// the same DPI with the same text on a screen of the same size loads no
// icon, makes no font, measures nothing and creates its window where it
// belongs: a showing comes with every library load, and nothing of this
// changes between them.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "unique_handle.h"

constexpr int kPleaseWaitBarHeight = 35;  // at 100 %
constexpr int kPleaseWaitMargin = 10;     // at 100 %

class PleaseWaitLook {
public:
    // Scales the sizes and the font for `dpi` and loads the icon drawn for it.
    explicit PleaseWaitLook(UINT dpi);
    PleaseWaitLook(const PleaseWaitLook&) = delete;
    PleaseWaitLook& operator=(const PleaseWaitLook&) = delete;

    const UINT dpi;
    int32_t barHeight = kPleaseWaitBarHeight;
    int32_t margin = kPleaseWaitMargin;
    HGDIOBJ font = nullptr;  // of the text and the bar
    HICON icon = nullptr;    // null when the system has none
    int32_t iconWidth = 0;   // 0 when unreadable
    int32_t iconHeight = 0;

    // Filled by the showing that measured `text`, before the look is kept.
    std::string text;
    SIZE textSize = {};
    RECT windowPlace = {};  // sized and centred on the primary screen
    SIZE screen = {};       // the primary screen's size it was centred on

private:
    UniqueGdiObject scaledFont_;  // when the stock font's DPI is not this one
    UniqueIcon ownIcon_;          // the one drawn for this DPI, when there is one
};

// The last look a showing laid out, or null.
std::shared_ptr<const PleaseWaitLook> keptPleaseWaitLook();
void keepPleaseWaitLook(std::shared_ptr<const PleaseWaitLook> look);
