// The state folder, the CA and the server's life cycle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api_client.h"

namespace corvanta::devserver {
namespace {

namespace fs = std::filesystem;

// Masking with 0777 drops the file type bits, so the result compares directly with octal values
// such as 0600. When stat fails the expectation is recorded, the run goes on, and the zeroed
// struct gives mode 0.
unsigned Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// A file that cannot be opened reads as an empty string; no error is raised here.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A folder for state that must outlive one server process.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/corvanta-devserver-state-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  // Tests declare the folder before their servers, so by reverse order of destruction it is
  // removed after they are gone.
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(DevserverState, FirstStartMakesAPrivateFolderAndAChainOnlyItsCaVerifies) {
  DevserverProcess server;
  const fs::path state = server.state_dir();
  EXPECT_EQ(Mode(state), 0700u);
  for (const char* key : {"ca.key", "server.key", "lab-wg.key"})
    EXPECT_EQ(Mode(state / key), 0600u) << key;
  EXPECT_EQ(fs::path(server.ca_path()), state / "ca.pem");
  EXPECT_TRUE(fs::path(server.ca_path()).is_absolute());

  // A 401 is an HTTP answer, so the TLS connection succeeded under both names and just the missing
  // token was refused.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    EXPECT_EQ(ApiClient(server, host).Get("/api/me").status, 401) << host;
  }
  // The system store knows nothing of this CA.
  httplib::SSLClient untrusting("localhost", server.https_port());
  untrusting.enable_server_certificate_verification(true);
  const auto refused = untrusting.Get("/api/me");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
}

TEST(DevserverState, RestartKeepsTheCaAndSnapshotKeepsSessions) {
  TempDir dir;
  // The "state" subfolder does not exist yet; the first server has to make it.
  const std::string state = (dir.path() / "state").string();
  std::string ca, token;
  {
    DevserverProcess first({{"--snapshot"}, state});
    ca = Slurp(first.ca_path());
    token = ApiClient(first).Bootstrap("dev-1");
    // Stopping explicitly gives the wait status, so the test can tell an exit with code 0 from a
    // crash or a signal.
    const int status = first.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  }
  {
    DevserverProcess again({{"--snapshot"}, state});
    EXPECT_EQ(Slurp(again.ca_path()), ca);
    // The token was issued by the first process, so a 200 shows the session came back from the
    // state folder.
    EXPECT_EQ(ApiClient(again).Get("/api/me", token).status, 200);
    // Tokens are kept only as hashes, and request bodies (the device
    // description) not at all; the file holds private keys, so it is 0600.
    const std::string snapshot = Slurp(fs::path(state) / "model.json");
    EXPECT_EQ(snapshot.find(token), std::string::npos);
    EXPECT_EQ(snapshot.find(DevicePayload("dev-1")["device_fingerprint"].get<std::string>()),
              std::string::npos);
    EXPECT_EQ(Mode(fs::path(state) / "model.json"), 0600u);
  }
  {
    // Without --snapshot the same folder still yields the same CA, but the old token is unknown
    // and gets 401.
    DevserverProcess in_memory({{}, state});
    EXPECT_EQ(Slurp(in_memory.ca_path()), ca);
    EXPECT_EQ(ApiClient(in_memory).Get("/api/me", token).status, 401);
  }
}

TEST(DevserverState, ClosesAnEmptyOpenFolderButRefusesAFilledOneOrOneInUse) {
  TempDir dir;
  const fs::path fresh = dir.path() / "fresh";
  fs::create_directory(fresh);
  // The mode is set in its own step because the umask may narrow what create_directory gives.
  fs::permissions(fresh, fs::perms(0755));
  {
    DevserverProcess server({{}, fresh.string()});
    EXPECT_EQ(Mode(fresh), 0700u);
  }

  const fs::path open_dir = dir.path() / "open";
  fs::create_directory(open_dir);
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // server looks. This one entry makes the folder count as filled.
  std::ofstream(open_dir / "ca.key") << "left by someone";
  fs::permissions(open_dir, fs::perms(0755));
  try {
    DevserverProcess server({{}, open_dir.string(), std::chrono::milliseconds(5000)});
    ADD_FAILURE() << "started on a folder open to others";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("open to other users"), std::string::npos) << e.what();
  }

  const std::string shared = (dir.path() / "shared").string();
  // This server stays alive until the test ends, so the second one finds the folder held. A
  // refused start surfaces as a std::runtime_error from the constructor, and its text is checked
  // to tell this reason from others.
  DevserverProcess first({{}, shared});
  try {
    DevserverProcess second({{}, shared, std::chrono::milliseconds(5000)});
    ADD_FAILURE() << "two servers share one state folder";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace corvanta::devserver
