#pragma once

#include <string>

namespace corvanta::plugins {

// Hands an address to the system's default handler. Only addresses that
// passed IsWebAddress ever reach it.
class UrlBackend {
 public:
  virtual ~UrlBackend() = default;
  // True when the system took the address.
  virtual bool Open(const std::string& url) = 0;
};

}  // namespace corvanta::plugins
