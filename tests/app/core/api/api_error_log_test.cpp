/*
 * Logs HttpErrors through logApiError and reads the entry back from the real log file. The fixture
 * answers the logger's lookup of APPDATA with a temporary folder named after the process id, so
 * the file lands where lastLine() looks for it. The logger's state is shared by the whole process,
 * so it is reset both before and after a test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/core/api/http_error.h"
#include "app/core/logging/app_logger.h"
#include "tests/app/core/test_process.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;

// The "api_error" entry as written to the file: its members in file order.
class ApiErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLogger::Testing::reset();
    // Console and environment are replaced before initialize(), so that the log goes to the test
    // folder from the start.
    AppLogger::Testing::setConsole([](const std::string&) {});
    AppLogger::Testing::setEnvironment([this](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "APPDATA") return dir_.string();
      return std::nullopt;
    });
    ASSERT_TRUE(AppLogger::initialize().ready());
  }
  void TearDown() override {
    AppLogger::Testing::reset();
    fs::remove_all(dir_);
  }
  // ordered_json keeps members in file order, which the key comparison relies on. With no file or
  // an empty one, `last` stays empty and parse() throws, which fails the test.
  nlohmann::ordered_json lastLine() const {
    std::ifstream in(dir_ / "Corvanta" / "logs" / "corvanta.log");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return nlohmann::ordered_json::parse(last);
  }

  fs::path dir_ =
      fs::temp_directory_path() / ("corvanta-api-error-" + std::to_string(testing::currentPid()));
};

TEST_F(ApiErrorLogTest, StackIsWrittenOnlyWhenTheErrorCarriesOne) {
  struct Case {
    const char* stack;
    std::optional<int> status;
    const char* keys;
  } cases[] = {
      // A build without a stack walker (mingw here) gives an empty trace.
      {"", std::nullopt, "path uri type statusCode error"},
      {"#0 frame\n", 503, "path uri type statusCode error stack"},
  };
  for (const auto& c : cases) {
    std::optional<HttpResponse> response;
    // A row without a status stands for a request that got no answer: no response object, and the
    // kind is connectionError.
    if (c.status) response = HttpResponse{*c.status, nullptr, "https://h/api/me"};
    HttpError error(c.status ? HttpErrorKind::badResponse : HttpErrorKind::connectionError,
                    {"GET", "/api/me", "https://h/api/me"}, response, "m", c.stack);
    logApiError(error);
    auto line = lastLine();
    EXPECT_EQ(line["tag"], "api_error");
    std::string keys;
    for (auto& [key, value] : line["extra"].items()) keys += (keys.empty() ? "" : " ") + key;
    EXPECT_EQ(keys, c.keys) << c.stack;
    // Without a response the member is still written, with the value null.
    EXPECT_EQ(line["extra"]["statusCode"], c.status ? nlohmann::ordered_json(*c.status) : nullptr);
    if (*c.stack) {
      EXPECT_EQ(line["extra"]["stack"], c.stack);
    }
  }
}

}  // namespace
}  // namespace corvanta
