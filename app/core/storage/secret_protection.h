#pragma once

#include <optional>
#include <string>

namespace corvanta {

// Protection of a secret before it reaches the preferences file. On Windows
// the text is encrypted with DPAPI for the current user and stored as
// "dpapi:" + base64; elsewhere it is stored as it is and the file's
// user-only permissions protect it.
std::string protectSecret(const std::string& plain);
// The secret back; nothing when the stored text cannot be decrypted (another
// user's or a damaged blob). Text without the prefix is taken as it is.
std::optional<std::string> unprotectSecret(const std::string& stored);

}  // namespace corvanta
