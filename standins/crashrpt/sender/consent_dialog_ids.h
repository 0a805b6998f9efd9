#pragma once
// The consent dialog's controls, for the sender and for the tests that
// read and answer it.
constexpr int kConsentMessageId = 1001;
constexpr int kConsentContentsId = 1002;
constexpr int kConsentPrivacyId = 1003;
constexpr int kConsentEmailLabelId = 1004;
constexpr int kConsentEmailId = 1005;
constexpr int kConsentDescriptionLabelId = 1006;
constexpr int kConsentDescriptionId = 1007;
constexpr int kConsentShowFilesId = 1010;
// Send is IDOK, Don't send IDCANCEL.
