#include "app/core/storage/secret_protection.h"

namespace corvanta {

std::string protectSecret(const std::string& plain) { return plain; }

std::optional<std::string> unprotectSecret(const std::string& stored) { return stored; }

}  // namespace corvanta
