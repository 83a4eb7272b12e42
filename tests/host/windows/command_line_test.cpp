/*
 * Checks how a raw Windows command line becomes UTF-8 arguments and how the data folder name
 * becomes the engine's file paths.
 */
#include "command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvanta::host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(GetCommandLineArguments, SkipsTheProgramAndKeepsQuotedSpaces) {
  EXPECT_THAT(GetCommandLineArguments(L"\"C:\\Program Files\\Corvanta\\Corvanta.exe\""), IsEmpty());
  EXPECT_THAT(GetCommandLineArguments(L"Corvanta.exe --flag \"two words\""),
              ElementsAre("--flag", "two words"));
  // The escaped quote stays as a plain quote inside its argument. The two characters after it
  // become two and four UTF-8 bytes; the second is a surrogate pair in UTF-16.
  EXPECT_THAT(GetCommandLineArguments(L"C:\\c.exe \"a\\\"b\" \u0416\U0001F600"),
              ElementsAre("a\"b", "\xD0\x96\xF0\x9F\x98\x80"));
}

TEST(GetCommandLineArguments, AnArgumentThatIsNotValidUtf16BecomesEmpty) {
  std::wstring line = L"c.exe ok x";
  // Overwrites the final x. The bad argument still yields an entry, so later arguments would keep
  // their positions.
  line.back() = static_cast<wchar_t>(0xD800);  // an unpaired surrogate
  EXPECT_THAT(GetCommandLineArguments(line.c_str()), ElementsAre("ok", ""));
}

TEST(MakeEngineProject, NamesTheFilesUnderTheDataFolder) {
  engine::EngineProject project = MakeEngineProject("data", {"a"});
  EXPECT_EQ(project.assets_path, "data\\assets");
  EXPECT_EQ(project.icu_data_path, "data\\icudtl.dat");
  EXPECT_EQ(project.app_module_path, "data\\app.dll");
  EXPECT_THAT(project.entrypoint_arguments, ElementsAre("a"));
}

}  // namespace
}  // namespace corvanta::host
