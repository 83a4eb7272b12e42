/*
 * Checks how per-user folders are chosen from environment variables. The folder functions take the
 * environment as a lookup function, so the tests hand in small maps through Environment and leave
 * the process's own variables alone. The first two tests cover the choice between two candidates
 * and its length limit. The other two, built outside Windows, cover the XDG variables, their
 * defaults under HOME and the account's home folder.
 */
#include "corvanta/os/user_folders.h"

#include <gtest/gtest.h>

#include <map>

namespace corvanta::os {
namespace {

namespace fs = std::filesystem;

// The map is moved into the closure, so the lookup stays valid after this function returns. An
// absent name gives nullopt while a name mapped to "" gives an empty string, which lets tests set
// up both cases.
EnvironmentLookup Environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ChooseBaseFolder, TakesTheFirstCandidateOfOneTo259Characters) {
  using S = std::optional<std::string>;
  // One length on each side of the limit: 259 characters are still taken, 260 make the candidate
  // count as missing.
  const std::string longest(259, 'a'), too_long(260, 'a');
  struct Case {
    S appdata, local, expected;
  } cases[] = {
      {"C:\\A", "C:\\L", "C:\\A"},
      {std::nullopt, "C:\\L", "C:\\L"},
      {"", "C:\\L", "C:\\L"},
      {longest, "C:\\L", longest},
      {too_long, "C:\\L", "C:\\L"},
      {too_long, too_long, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A failure prints lengths, since the long values are unreadable; 0 stands for unset as well
    // as empty.
    EXPECT_EQ(ChooseBaseFolder(c.appdata, c.local), c.expected)
        << (c.appdata ? c.appdata->size() : 0) << " / " << (c.local ? c.local->size() : 0);
  }
}

TEST(UserBaseFolder, CountsTheLimitInUtf16UnitsAndSkipsTextThatIsNotUtf8) {
  // 259 Cyrillic letters: 518 bytes of UTF-8, but 259 UTF-16 units.
  std::string cyrillic;
  // Each pass adds two bytes but one UTF-16 unit. A limit counted in bytes would see 518, skip
  // APPDATA and give "L".
  for (int i = 0; i < 259; ++i) cyrillic += "\xD0\x9F";
  // Going through u8string makes fs::path read the bytes as UTF-8 whatever the platform's narrow
  // encoding is.
  EXPECT_EQ(UserBaseFolder(Environment({{"APPDATA", cyrillic}, {"LOCALAPPDATA", "L"}})),
            fs::path(std::u8string(cyrillic.begin(), cyrillic.end())));
  // The byte 0xFF never occurs in UTF-8, so APPDATA is passed over although it is short enough.
  EXPECT_EQ(UserBaseFolder(Environment({{"APPDATA", "\xFF"}, {"LOCALAPPDATA", "L"}})),
            fs::path("L"));
  EXPECT_EQ(UserBaseFolder(Environment({})), std::nullopt);
}

#ifndef _WIN32
TEST(XdgFolders, UseAbsoluteVariablesElseTheDefaultsUnderHome) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    XdgBase base;
    fs::path expected;
  } cases[] = {
      {"state variable", {{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, XdgBase::kState, "/s"},
      {"state default", {{"HOME", "/h"}}, XdgBase::kState, "/h/.local/state"},
      {"relative variable ignored",
       {{"XDG_DATA_HOME", "d"}, {"HOME", "/h"}},
       XdgBase::kData,
       "/h/.local/share"},
      {"empty variable ignored",
       {{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}},
       XdgBase::kConfig,
       "/h/.config"},
      {"config variable", {{"XDG_CONFIG_HOME", "/c"}}, XdgBase::kConfig, "/c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XdgBaseFolder(c.base, Environment(c.env)), c.expected) << c.name;
  }
  EXPECT_EQ(UserConfigFolder(Environment({{"HOME", "/h"}})), fs::path("/h/.config"));
}

TEST(HomeFolder, FallsBackToTheAccountWhenHomeIsNotAnAbsolutePath) {
  // The account's folder depends on the machine and may be absent, so the result for an empty
  // environment serves as the expected value.
  auto account = HomeFolder(Environment({}));
  for (const char* home : {"", "relative/home"}) {
    EXPECT_EQ(HomeFolder(Environment({{"HOME", home}})), account) << home;
  }
  if (account) {
    EXPECT_TRUE(account->is_absolute());
  }
}
#endif

}  // namespace
}  // namespace corvanta::os
