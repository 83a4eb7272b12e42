/*
 * Supplies the device identity with what it needs from Linux: two small text files in the user's
 * data and config folders, the machine id, a hash, random numbers and the host name. Both files go
 * through ReadStart and WriteWhole, which turn down an empty path, so without a usable base folder
 * reads find nothing and writes return false. No result is kept between calls.
 */
#include "linux_identity_platform.h"

#include <sys/random.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <climits>
#include <cstdio>
#include <cstring>

#include "corvanta/host/text.h"
#include "corvanta/os/utf16.h"
#include "corvanta_folder.h"

namespace corvanta::host {
namespace {

constexpr size_t kReadLimit = 4096;
constexpr size_t kSecondCopyMaxChars = 127;

// An existing but empty file gives an empty string, while one that cannot be opened gives nullopt.
// Anything past the first 4096 bytes is left unread.
std::optional<std::string> ReadStart(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string text(kReadLimit, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  return text;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  if (path.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose flushes the buffered bytes, so a full disk may show only here. It stands first in the
  // condition so that the file is closed even after a short write.
  return std::fclose(file) == 0 && written;
}

}  // namespace

LinuxIdentityPlatform::LinuxIdentityPlatform(std::string machine_id_path)
    : machine_id_path_(std::move(machine_id_path)) {}

std::string LinuxIdentityPlatform::IdentityFilePath() {
  std::string folder = CorvantaFolder(os::XdgBase::kData);
  return folder.empty() ? std::string() : folder + "/device_identity.txt";
}

std::string LinuxIdentityPlatform::SecondCopyPath() {
  std::string folder = CorvantaFolder(os::XdgBase::kConfig);
  return folder.empty() ? std::string() : folder + "/stable_device_id";
}

std::optional<std::string> LinuxIdentityPlatform::ReadIdentityFile() {
  auto text = ReadStart(IdentityFilePath());
  // Written without a mark on Linux; one put there by hand is skipped.
  if (text && text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
  return text;
}

bool LinuxIdentityPlatform::WriteIdentityFile(const std::string& id) {
  return WriteWhole(IdentityFilePath(), id);
}

std::string LinuxIdentityPlatform::ReadRegistryCopy() {
  auto text = ReadStart(SecondCopyPath());
  if (!text || text->find('\0') != std::string::npos) return {};
  std::string value = TrimAsciiWhitespace(*text);
  auto units = os::Utf8ToUtf16(value);
  // The limit counts UTF-16 units, not bytes: 127 letters é take 254 bytes in the file and still
  // pass. Text that does not convert reads as no copy.
  if (!units || units->size() > kSecondCopyMaxChars) return {};
  return value;
}

bool LinuxIdentityPlatform::WriteRegistryCopy(const std::string& id) {
  auto units = os::Utf8ToUtf16(id);
  // The conversion only checks the id; the file gets the original bytes.
  if (!units || units->empty()) return false;
  return WriteWhole(SecondCopyPath(), id);
}

std::string LinuxIdentityPlatform::ReadMachineId() {
  auto text = ReadStart(machine_id_path_);
  if (!text) return {};
  return TrimAsciiWhitespace(FirstLine(*text, 255));
}

std::optional<std::array<uint8_t, 32>> LinuxIdentityPlatform::Sha256(std::string_view bytes) {
  QByteArray digest =
      QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                               QCryptographicHash::Sha256);
  if (digest.size() != 32) return std::nullopt;
  std::array<uint8_t, 32> out{};
  std::memcpy(out.data(), digest.constData(), out.size());
  return out;
}

uint32_t LinuxIdentityPlatform::SecureRandom32() {
  uint32_t value = 0;
  if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
  // Reached when getrandom fails or fills fewer than four bytes; Qt's system generator also draws
  // on the operating system.
  return QRandomGenerator::system()->generate();
}

std::string LinuxIdentityPlatform::ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name) != 0) return {};
  // gethostname may leave a cut-off name without its terminator.
  name[HOST_NAME_MAX] = '\0';
  return name;
}

}  // namespace corvanta::host
