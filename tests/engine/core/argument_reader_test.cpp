#include "corvanta/engine/argument_reader.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvanta::engine {
namespace {

const EncodableMap kArguments{
    {"name", "wg0"},           {"on", true},   {"small", int32_t{7}},
    {"big", int64_t{1} << 40}, {"ratio", 1.5}, {"nested", EncodableMap{{"x", 1.0}}},
    {"nothing", nullptr},
};

// Each required read of each member: the value, or the error's text.
TEST(ArgumentReaderTest, RequiredReadsNameTheKeyWhenMissingOrMistyped) {
  ArgumentReader args{kArguments};
  struct Case {
    const char* name;
    std::function<std::string()> read;
    std::string expected;
  } cases[] = {
      {"string", [&] { return args.RequiredString("name"); }, "wg0"},
      {"bool", [&] { return std::to_string(args.RequiredBool("on")); }, "1"},
      {"int32 as int", [&] { return std::to_string(args.RequiredInt("small")); }, "7"},
      {"int64 as int", [&] { return std::to_string(args.RequiredInt("big")); }, "1099511627776"},
      {"int as double", [&] { return std::to_string(args.RequiredDouble("small")); }, "7.000000"},
      {"double", [&] { return std::to_string(args.RequiredDouble("ratio")); }, "1.500000"},
      {"map", [&] { return std::to_string(args.RequiredMap("nested").size()); }, "1"},
      {"missing", [&] { return args.RequiredString("absent"); }, "argument \"absent\" is missing"},
      {"null", [&] { return args.RequiredString("nothing"); }, "argument \"nothing\" is missing"},
      {"not a string", [&] { return args.RequiredString("on"); },
       "argument \"on\" must be a string"},
      {"not a bool", [&] { return std::to_string(args.RequiredBool("name")); },
       "argument \"name\" must be a bool"},
      {"double is not an int", [&] { return std::to_string(args.RequiredInt("ratio")); },
       "argument \"ratio\" must be an integer"},
      {"not a number", [&] { return std::to_string(args.RequiredDouble("name")); },
       "argument \"name\" must be a number"},
      {"not a map", [&] { return std::to_string(args.RequiredMap("name").size()); },
       "argument \"name\" must be a map"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = c.read();
    } catch (const ArgumentError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ArgumentReaderTest, OptionalReadsGiveNothingForMissingNullOrMistypedMembers) {
  ArgumentReader args{kArguments};
  EXPECT_EQ(args.OptionalString("name"), "wg0");
  EXPECT_EQ(args.OptionalBool("on"), true);
  EXPECT_EQ(args.OptionalInt("big"), int64_t{1} << 40);
  EXPECT_EQ(args.OptionalDouble("small"), 7.0);
  ASSERT_TRUE(args.OptionalMap("nested"));
  EXPECT_EQ(ArgumentReader(*args.OptionalMap("nested")).RequiredDouble("x"), 1.0);

  for (const char* key : {"absent", "nothing", "ratio"}) {
    EXPECT_FALSE(args.OptionalString(key)) << key;
    EXPECT_FALSE(args.OptionalBool(key)) << key;
    EXPECT_FALSE(args.OptionalMap(key)) << key;
  }
  EXPECT_FALSE(args.OptionalInt("ratio"));
  EXPECT_FALSE(args.OptionalDouble("name"));
  EXPECT_TRUE(args.Has("nothing"));
  EXPECT_FALSE(args.Has("absent"));
}

TEST(ArgumentReaderTest, AnythingButAMapReadsAsEmpty) {
  for (const EncodableValue& value :
       {EncodableValue(), EncodableValue("text"), EncodableValue(EncodableList{"name"})}) {
    ArgumentReader args(value);
    EXPECT_FALSE(args.is_map());
    EXPECT_FALSE(args.OptionalString("name"));
    EXPECT_THROW(args.RequiredString("name"), ArgumentError);
  }
  try {
    const EncodableValue null;
    ArgumentReader(null).RequiredDouble("width");
    ADD_FAILURE() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.key(), "width");
  }
}

}  // namespace
}  // namespace corvanta::engine
