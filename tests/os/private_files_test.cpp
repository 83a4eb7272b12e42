/*
 * Checks the helpers that make folders, replace files and append to them by looking at the results
 * on disk. Each test gets its own path under the temporary folder, which SetUp clears but does not
 * create, so the test makes the folders it needs. The checks of modes and symbolic links are left
 * out on Windows because they use POSIX calls.
 */
#include "corvanta/os/private_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvanta::os {
namespace {

namespace fs = std::filesystem;

class PrivateFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each case runs in its own process, possibly beside another build's.
    dir_ = fs::temp_directory_path() /
           ("corvanta-os-" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opened as binary so that line ends come back as stored. A file that cannot be opened reads as
  // an empty string.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The order of directory entries is unspecified, so an exact comparison is sound only for a
  // single name.
  std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
};

TEST_F(PrivateFilesTest, AtomicWritesReplaceTheFileAndLeaveNothingBeside) {
  CreatePrivateFolder(dir_ / "Corvanta");
  fs::path file = dir_ / "Corvanta" / "preferences.json";
  WriteFileAtomically(file, "{\"a\":1}\n");
  std::string big(3 << 20, 'x');  // more than one write call may take
  // The file exists by now, so this covers replacing as well as creating.
  WriteFileAtomically(file, big);
  EXPECT_EQ(Read(file), big);
  // One name alone means that no temporary file stayed behind.
  EXPECT_EQ(Names(dir_ / "Corvanta"), std::vector<std::string>{"preferences.json"});

  // Into a folder that does not exist: fails naming the temporary file, and
  // nothing is left behind.
  try {
    WriteFileAtomically(dir_ / "missing" / "p.json", "x");
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    // The error names a file that starts with "p.json.tmp-", so the write goes to a temporary name
    // first and not to the target.
    EXPECT_NE(std::string(e.what()).find("p.json.tmp-"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(PrivateFilesTest, AppendsAddToTheEndAndFailWithThePath) {
  CreatePrivateFolder(dir_);
  // The first append also creates the file.
  AppendToFile(dir_ / "corvanta.log", "one\n");
  AppendToFile(dir_ / "corvanta.log", "two\n");
  EXPECT_EQ(Read(dir_ / "corvanta.log"), "one\ntwo\n");
  EXPECT_THROW(AppendToFile(dir_ / "missing" / "corvanta.log", "x"), std::system_error);
}

#ifndef _WIN32
// The mask drops the file type and the sticky bit, leaving the nine permission bits.
mode_t Mode(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(PrivateFilesTest, NewFoldersAndFilesAreForTheUserAloneAndOwnLevelsAreTightened) {
  fs::create_directories(dir_ / "Corvanta");
  // Set explicitly because the modes of new folders depend on the umask.
  fs::permissions(dir_, fs::perms(0755));
  fs::permissions(dir_ / "Corvanta", fs::perms(0755));
  // Two levels are counted from the innermost: logs and Corvanta become 0700, while dir_, the
  // third, keeps 0755.
  CreatePrivateFolder(dir_ / "Corvanta" / "logs", 2);
  EXPECT_EQ(Mode(dir_), 0755u);  // above our own levels: kept
  EXPECT_EQ(Mode(dir_ / "Corvanta"), 0700u);
  EXPECT_EQ(Mode(dir_ / "Corvanta" / "logs"), 0700u);

  // Opened again, so the next call would show if it reached further than its one level.
  fs::permissions(dir_ / "Corvanta", fs::perms(0755));
  CreatePrivateFolder(dir_ / "Corvanta" / "logs");  // one level: the parent stays
  EXPECT_EQ(Mode(dir_ / "Corvanta"), 0755u);

  AppendToFile(dir_ / "Corvanta" / "logs" / "corvanta.log", "x");
  WriteFileAtomically(dir_ / "Corvanta" / "preferences.json", "{}");
  EXPECT_EQ(Mode(dir_ / "Corvanta" / "logs" / "corvanta.log"), 0600u);
  EXPECT_EQ(Mode(dir_ / "Corvanta" / "preferences.json"), 0600u);

  std::ofstream(dir_ / "file") << "x";
  // The path exists but is a file, which must be an error and not pass as a folder already made.
  EXPECT_THROW(CreatePrivateFolder(dir_ / "file"), std::system_error);
}

TEST_F(PrivateFilesTest, ASharedStickyFolderIsNeverClosed) {
  // A file placed straight in /tmp names /tmp as its own level; as root we
  // own it, and closing it would lock every other user out.
  fs::create_directories(dir_ / "shared");
  // A separate chmod, since the umask would filter the mode at creation.
  ASSERT_EQ(::chmod((dir_ / "shared").c_str(), 01777), 0);
  CreatePrivateFolder(dir_ / "shared", 1);
  // Mode leaves out the sticky bit, so 01777 reads as 0777 here and the bit is checked on its own
  // below.
  EXPECT_EQ(Mode(dir_ / "shared"), 0777u);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "shared").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_ISVTX, 0u);
}

TEST_F(PrivateFilesTest, AppendNeverFollowsASymbolicLink) {
  CreatePrivateFolder(dir_);
  std::ofstream(dir_ / "target") << "kept";
  fs::create_symlink(dir_ / "target", dir_ / "corvanta.log");
  // The link must be refused although its target exists and could be written.
  EXPECT_THROW(AppendToFile(dir_ / "corvanta.log", "x"), std::system_error);
  EXPECT_EQ(Read(dir_ / "target"), "kept");
}
#endif

}  // namespace
}  // namespace corvanta::os
