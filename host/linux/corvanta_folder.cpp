#include "corvanta_folder.h"

#include "corvanta/os/private_files.h"

namespace corvanta::host {

std::string CorvantaFolder(os::XdgBase base, const std::string& sub) {
  auto root = os::XdgBaseFolder(base);
  if (!root) return {};
  std::filesystem::path folder = *root / "Corvanta";
  if (!sub.empty()) folder /= sub;
  try {
    os::CreatePrivateFolder(folder, sub.empty() ? 1 : 2);
  } catch (const std::exception&) {
    // Reported by the open that follows.
  }
  return folder.string();
}

}  // namespace corvanta::host
