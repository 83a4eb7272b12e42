/*
 * Holds the C strings that the script compares with item names while it walks the window's visual
 * tree; a value must equal the item's objectName exactly, or a step that waits for that item times
 * out.
 */
#pragma once

// The objectNames the scripted run looks for.
namespace corvanta::testing::script_names {

inline constexpr const char* kConsentCard = "consentCard";
inline constexpr const char* kAcceptConsent = "acceptConsentButton";
inline constexpr const char* kHomeScreen = "homeScreen";
inline constexpr const char* kPowerButton = "powerButton";
inline constexpr const char* kSupportIcon = "supportButton";
inline constexpr const char* kSupportField = "supportMessageInput";
inline constexpr const char* kSupportSend = "supportSendButton";
inline constexpr const char* kProfileCard = "sidebarProfileCard";
inline constexpr const char* kDeleteAccount = "deleteAccountButton";
inline constexpr const char* kDeleteConfirm = "deleteAccountConfirmButton";
inline constexpr const char* kMessageBar = "messageBarText";

}  // namespace corvanta::testing::script_names
