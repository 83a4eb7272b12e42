/*
 * Answers the questions about this machine from Qt, the version text built in and the OS random
 * source. One stateless object serves the whole process, and it caches nothing itself.
 */
#include "app/core/device/system_device_facts.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QSysInfo>

#ifdef __linux__
#include <sys/random.h>

#include <cerrno>
#endif

namespace corvanta {

namespace {

class SystemDeviceFacts final : public DeviceFacts {
 public:
  std::string osVersion() const override {
    QString pretty = QSysInfo::prettyProductName();
    // An empty product name falls back to kernel type and version, joined by a space.
    if (pretty.isEmpty()) pretty = QSysInfo::kernelType() + " " + QSysInfo::kernelVersion();
    return pretty.toStdString();
  }
  // "en-US": the form Windows reports for the user's locale.
  std::string locale() const override {
    return QLocale::system().name().replace('_', '-').toStdString();
  }
  std::string hostName() const override { return QSysInfo::machineHostName().toStdString(); }
  std::string applicationVersionText() const override { return CORVANTA_VERSION_TEXT; }
  std::array<uint8_t, 16> secureRandomBytes() const override {
    std::array<uint8_t, 16> bytes{};
#ifdef __linux__
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // resumes at filled. Any other error leaves it for the Qt source below, which overwrites the
    // whole array, partial bytes included.
    while (filled < bytes.size()) {
      ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
      if (n > 0) {
        filled += static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        break;
      }
    }
    if (filled == bytes.size()) return bytes;
#endif
    // The OS's secure source too (RtlGenRandom, getentropy, /dev/urandom).
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
  }
};

}  // namespace

std::shared_ptr<const DeviceFacts> systemDeviceFacts() {
  static const auto facts = std::make_shared<const SystemDeviceFacts>();
  return facts;
}

}  // namespace corvanta
