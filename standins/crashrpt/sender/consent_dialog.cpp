/*
 * Builds the consent dialog from a template made in memory, runs it modally and returns the user's
 * choice. askConsent hands a DialogState to DialogBoxIndirectParamA. consentProc keeps the state's
 * pointer in DWLP_USER from WM_INITDIALOG on, fillDialog sets every text and input limit, and the
 * command handlers write the answer into that same state before EndDialog. The template carries no
 * text, so every caption comes from the message catalogue in the run's language.
 * hasInteractiveDesktop lets callers skip the dialog where no user could see it.
 */
#include "consent_dialog.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "consent_dialog_ids.h"
#include "message_catalogue.h"
#include "queue_record.h"
#include "report_files.h"
#include "report_names.h"
#include "text_encoding.h"

namespace {

// The fields' lengths in characters, so that their UTF-8 fits the record.
constexpr int kMaxEmailCharacters = static_cast<int>(kMaxRecordTextBytes / 3);
// UTF-8 needs at most three bytes for a character of the Basic Multilingual Plane, so a limit of
// 300 bytes, for example, allows 100 characters.
constexpr int kMaxDescriptionCharacters = static_cast<int>(kMaxDescriptionBytes / 3);

// Predefined window classes of a dialog template.
constexpr WORD kButtonClass = 0x0080;
// Ordinal class atoms; in an item they follow the 0xFFFF marker written below.
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

// Position and size are in dialog units, relative to the dialog's client area.
struct Control {
    int id;
    WORD windowClass;
    DWORD style;
    short x, y, cx, cy;
};

// The array's order is the creation order and so the tab order. The template's item count is taken
// from its size.
const Control kControls[] = {
    {kConsentMessageId, kStaticClass, SS_LEFT, 7, 7, 306, 24},
    {kConsentContentsId, kStaticClass, SS_LEFT, 7, 34, 306, 58},
    {kConsentPrivacyId, kStaticClass, SS_LEFT, 7, 95, 306, 26},
    {kConsentEmailLabelId, kStaticClass, SS_LEFT, 7, 124, 306, 9},
    {kConsentEmailId, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 135, 306, 13},
    {kConsentDescriptionLabelId, kStaticClass, SS_LEFT, 7, 152, 306, 9},
    {kConsentDescriptionId, kEditClass,
     ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 163, 306, 36},
    {kConsentShowFilesId, kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, 7, 209, 90, 14},
    {IDOK, kButtonClass, BS_DEFPUSHBUTTON | WS_TABSTOP, 173, 209, 68, 14},
    {IDCANCEL, kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, 245, 209, 68, 14},
};

// A dialog template in memory (DLGTEMPLATE and its items, each item on a
// DWORD boundary); every text is set when the dialog starts.
std::vector<WORD> consentTemplate() {
    // The template is built from WORDs. The vector's buffer comes from operator new, which is
    // aligned for any fundamental type, so the template starts on the DWORD boundary it needs.
    std::vector<WORD> words;
    // Low word first, which matches the little-endian layout of the template's DWORD fields.
    const auto put32 = [&words](DWORD value) {
        words.push_back(LOWORD(value));
        words.push_back(HIWORD(value));
    };
    // Copies UTF-16 units up to and including a terminating zero.
    const auto putText = [&words](const wchar_t* text) {
        for (; *text; ++text)
            words.push_back(static_cast<WORD>(*text));
        words.push_back(0);
    };
    // DS_SETFONT means the header ends with a point size and a typeface name, which are written
    // after the empty title.
    put32(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    put32(WS_EX_TOPMOST);
    // The item count must match the number of items appended by the loop below.
    words.push_back(static_cast<WORD>(sizeof kControls / sizeof kControls[0]));
    for (const short value : {short(0), short(0), short(320), short(230)})
        words.push_back(static_cast<WORD>(value));
    words.push_back(0);  // no menu
    words.push_back(0);  // the dialog class
    words.push_back(0);  // no title yet
    words.push_back(8);  // the font's size, then its name
    putText(L"MS Shell Dlg");
    // Counting from the template's start, the header takes 13 WORDs and the font name takes 13, so
    // the first item needs no padding. Each item takes 13 WORDs, an odd number, so the next item
    // gets one zero WORD of padding.
    for (const Control& control : kControls) {
        if (words.size() % 2)
            words.push_back(0);
        put32(WS_CHILD | WS_VISIBLE | control.style);
        put32(0);
        for (const short value : {control.x, control.y, control.cx, control.cy})
            words.push_back(static_cast<WORD>(value));
        words.push_back(static_cast<WORD>(control.id));
        // 0xFFFF says that the next WORD is a class atom rather than a class name.
        words.push_back(0xFFFF);
        words.push_back(control.windowClass);
        words.push_back(0);  // no text yet
        words.push_back(0);  // no creation data
    }
    return words;
}

// Picks the largest unit the value reaches. For example, 1536 bytes gives "1.5 KB", 1048576 gives
// "1.0 MB" and 900 gives "900 bytes".
std::string sizeText(ULONGLONG bytes) {
    char text[32] = {};
    if (bytes >= 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    else if (bytes >= 1024)
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%llu bytes", bytes);
    return text;
}

// "The report holds:" and one line a file with its size, then the sum.
std::string contentsText(const char* language, const std::string& folder) {
    std::string lines;
    ULONGLONG total = 0;
    for (const FolderEntry& file : filesIn(folder)) {
        // The queue record is the sender's own file, so it is left out of both the list and the
        // total.
        if (lstrcmpiA(file.name.c_str(), kQueueRecordFileName) == 0)
            continue;
        total += file.size;
        lines += "    " + file.name + "  " + sizeText(file.size) + "\n";
    }
    return std::string(localizedText(language, kMsgCrashReportHolds)) + " " + sizeText(total) + "\n" + lines;
}

std::string itemText(HWND dialog, int id) {
    // The extra character leaves room for the terminating zero. The string is then resized to the
    // count that was actually copied.
    std::string text(static_cast<size_t>(GetWindowTextLengthA(GetDlgItem(dialog, id))) + 1, '\0');
    text.resize(static_cast<size_t>(GetDlgItemTextA(dialog, id, &text[0], static_cast<int>(text.size()))));
    // The edit control's text is in the ANSI code page. It passes through wide text to become the
    // UTF-8 that ConsentAnswer holds.
    return narrow(widen(text, CP_ACP), CP_UTF8);
}

// Lives on askConsent's stack for the whole modal loop. `language` points into the caller's
// string.
struct DialogState {
    const char* language;
    std::string folder;
    bool withDetails;
    ConsentAnswer answer;
};

void fillDialog(HWND dialog, const DialogState& state) {
    const char* language = state.language;
    SetWindowTextA(dialog, localizedText(language, kMsgCrashReportTitle));
    SetDlgItemTextA(dialog, kConsentMessageId, localizedText(language, kMsgCrashReportClosed));
    SetDlgItemTextA(dialog, kConsentContentsId, contentsText(language, state.folder).c_str());
    SetDlgItemTextA(dialog, kConsentPrivacyId, localizedText(language, kMsgCrashReportPrivacy));
    SetDlgItemTextA(dialog, kConsentEmailLabelId, localizedText(language, kMsgCrashReportEmail));
    SetDlgItemTextA(dialog, kConsentDescriptionLabelId, localizedText(language, kMsgCrashReportDescription));
    SetDlgItemTextA(dialog, kConsentShowFilesId, localizedText(language, kMsgCrashReportShowFiles));
    SetDlgItemTextA(dialog, IDOK, localizedText(language, kMsgCrashReportSend));
    SetDlgItemTextA(dialog, IDCANCEL, localizedText(language, kMsgCrashReportDontSend));
    SendDlgItemMessageA(dialog, kConsentEmailId, EM_LIMITTEXT, kMaxEmailCharacters, 0);
    SendDlgItemMessageA(dialog, kConsentDescriptionId, EM_LIMITTEXT, kMaxDescriptionCharacters, 0);
    // The hidden fields are also never read, because IDOK reads them only when withDetails is set.
    if (!state.withDetails) {
        for (const int id : {kConsentEmailLabelId, kConsentEmailId, kConsentDescriptionLabelId, kConsentDescriptionId})
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    }
    SetForegroundWindow(dialog);
}

INT_PTR CALLBACK consentProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG find no state stored yet and get null, which is
    // why WM_COMMAND checks it.
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        fillDialog(dialog, *reinterpret_cast<DialogState*>(lParam));
        // Returning TRUE lets the system give focus to the first control that has WS_TABSTOP.
        return TRUE;
    case WM_COMMAND:
        if (!state)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            state->answer.consent = Consent::Send;
            if (state->withDetails) {
                state->answer.email = itemText(dialog, kConsentEmailId);
                state->answer.description = itemText(dialog, kConsentDescriptionId);
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            state->answer.consent = Consent::DontSend;
            // Closing the dialog from its caption or with Esc also arrives as IDCANCEL, so either
            // one counts as Don't send.
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case kConsentShowFilesId:
            // Opens the report folder in the shell and leaves the dialog open.
            ShellExecuteA(dialog, "open", state->folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

}  // namespace

// WSF_VISIBLE is set only on a window station that has visible surfaces a user can interact with.
bool hasInteractiveDesktop() {
    USEROBJECTFLAGS flags = {};
    return GetUserObjectInformationA(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, nullptr) &&
           (flags.dwFlags & WSF_VISIBLE) != 0;
}

ConsentAnswer askConsent(const std::string& language, const std::string& folder, bool withDetails) {
    // The answer starts as NotAsked and is changed only by the OK and Cancel handlers.
    DialogState state{language.c_str(), folder, withDetails, {}};
    const std::vector<WORD> dialogTemplate = consentTemplate();
    const INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                                                   reinterpret_cast<LPCDLGTEMPLATEA>(dialogTemplate.data()), nullptr,
                                                   consentProc, reinterpret_cast<LPARAM>(&state));
    // Any other result, such as -1 when the dialog could not be created, makes the answer
    // NotAsked.
    if (result != IDOK && result != IDCANCEL)
        state.answer.consent = Consent::NotAsked;
    return state.answer;
}
