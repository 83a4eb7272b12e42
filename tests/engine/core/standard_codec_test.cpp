#include "corvanta/engine/standard_codec.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvanta::engine {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Zeros(size_t n) { return Bytes(n, 0); }
const Bytes kOneDouble = {0, 0, 0, 0, 0, 0, 0xf0, 0x3f};   // 1.0
const Bytes kTwoAndHalf = {0, 0, 0, 0, 0, 0, 0x04, 0x40};  // 2.5

struct Golden {
  const char* name;
  EncodableValue value;
  Bytes bytes;
};

// Names, not raw bytes, in test names and failure messages.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class GoldenTest : public testing::TestWithParam<Golden> {};

TEST_P(GoldenTest, EncodesToHandWrittenBytesAndBack) {
  const Golden& g = GetParam();
  EXPECT_EQ(StandardMessageCodec::Encode(g.value), g.bytes);
  auto decoded = StandardMessageCodec::Decode(g.bytes);
  ASSERT_TRUE(decoded) << decoded.error;
  EXPECT_EQ(*decoded.value, g.value) << ToDebugString(*decoded.value);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, GoldenTest,
    testing::Values(
        Golden{"null", EncodableValue(), {0x00}}, Golden{"true", EncodableValue(true), {0x01}},
        Golden{"false", EncodableValue(false), {0x02}},
        Golden{"int32", EncodableValue(int32_t{-2}), {0x03, 0xfe, 0xff, 0xff, 0xff}},
        Golden{"int64", EncodableValue(int64_t{1} << 32), {0x04, 0, 0, 0, 0, 1, 0, 0, 0}},
        // Type byte at 0, payload aligned to 8.
        Golden{"double", EncodableValue(1.0), Cat({{0x06}, Zeros(7), kOneDouble})},
        Golden{"string", EncodableValue("hi"), {0x07, 0x02, 'h', 'i'}},
        Golden{"cyrillic", EncodableValue("\xd0\xaf"), {0x07, 0x02, 0xd0, 0xaf}},
        Golden{"bytes", EncodableValue(Bytes{1, 2}), {0x08, 0x02, 1, 2}},
        Golden{
            "int32 list", EncodableValue(std::vector<int32_t>{1}), {0x09, 0x01, 0, 0, 1, 0, 0, 0}},
        Golden{"int64 list", EncodableValue(std::vector<int64_t>{-1}),
               Cat({{0x0a, 0x01}, Zeros(6), Bytes(8, 0xff)})},
        Golden{"double list", EncodableValue(std::vector<double>{1.0, 2.5}),
               Cat({{0x0b, 0x02}, Zeros(6), kOneDouble, kTwoAndHalf})},
        Golden{"list",
               EncodableValue(EncodableList{int32_t{1}, "a"}),
               {0x0c, 0x02, 0x03, 1, 0, 0, 0, 0x07, 0x01, 'a'}},
        Golden{"map",
               EncodableValue(EncodableMap{{"a", EncodableValue()}, {"b", true}}),
               {0x0d, 0x02, 0x07, 0x01, 'a', 0x00, 0x07, 0x01, 'b', 0x01}},
        Golden{"empty list", EncodableValue(EncodableList{}), {0x0c, 0x00}},
        // Padding is written even when there are no elements.
        Golden{"empty typed list", EncodableValue(std::vector<double>{}),
               Cat({{0x0b, 0x00}, Zeros(6)})},
        // Alignment is relative to the message start, wherever the double sits.
        Golden{"double at offset 3", EncodableValue(EncodableList{1.0}),
               Cat({{0x0c, 0x01, 0x06}, Zeros(5), kOneDouble})},
        Golden{"double at offset 7", EncodableValue(EncodableList{"ab", 2.5}),
               Cat({{0x0c, 0x02, 0x07, 0x02, 'a', 'b', 0x06}, Zeros(1), kTwoAndHalf})},
        Golden{"double at offset 8", EncodableValue(EncodableList{"abc", 2.5}),
               Cat({{0x0c, 0x02, 0x07, 0x03, 'a', 'b', 'c', 0x06}, kTwoAndHalf})},
        Golden{"int32 list after a string",
               EncodableValue(EncodableList{"a", std::vector<int32_t>{7}}),
               {0x0c, 0x02, 0x07, 0x01, 'a', 0x09, 0x01, 0, 7, 0, 0, 0}}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return n;
    });

TEST(StandardCodecTest, SizePrefixBoundaries) {
  struct Case {
    size_t size;
    Bytes prefix;
  };
  for (const Case& c :
       {Case{253, {0xfd}}, Case{254, {0xfe, 0xfe, 0x00}}, Case{65535, {0xfe, 0xff, 0xff}},
        Case{65536, {0xff, 0x00, 0x00, 0x01, 0x00}}}) {
    SCOPED_TRACE(c.size);
    std::string s(c.size, 'x');
    Bytes bytes = StandardMessageCodec::Encode(EncodableValue(s));
    ASSERT_EQ(bytes.size(), 1 + c.prefix.size() + c.size);
    EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.begin() + 1 + c.prefix.size()), c.prefix);
    auto decoded = StandardMessageCodec::Decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.value->Get<std::string>().size(), c.size);
  }
}

TEST(StandardCodecTest, RoundTripsNestedValuesAndExtremes) {
  EncodableValue value(EncodableMap{
      {"ints", EncodableList{int32_t{std::numeric_limits<int32_t>::min()},
                             int64_t{std::numeric_limits<int64_t>::max()}}},
      {int32_t{7}, EncodableMap{{"deep", EncodableList{EncodableList{1.5, "\n\"\\"}}}}},
      {"bytes", Bytes(300, 0xab)},
      {"doubles", std::vector<double>{-0.0, std::numeric_limits<double>::infinity()}},
  });
  auto decoded = StandardMessageCodec::Decode(StandardMessageCodec::Encode(value));
  ASSERT_TRUE(decoded) << decoded.error;
  EXPECT_EQ(*decoded.value, value);
}

struct Malformed {
  const char* name;
  Bytes bytes;
};

void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class MalformedTest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedTest, FailsCleanly) {
  auto decoded = StandardMessageCodec::Decode(GetParam().bytes);
  EXPECT_FALSE(decoded);
  EXPECT_FALSE(decoded.error.empty());
}

Bytes DeepList(int depth) {
  Bytes b;
  for (int i = 0; i < depth; ++i) b.insert(b.end(), {0x0c, 0x01});
  b.push_back(0x00);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, MalformedTest,
    testing::Values(Malformed{"empty", {}}, Malformed{"truncated int32", {0x03, 0x01}},
                    Malformed{"truncated int64", {0x04, 1, 2, 3, 4, 5, 6, 7}},
                    Malformed{"double without padding", {0x06, 0, 0, 0}},
                    Malformed{"double truncated after padding", Cat({{0x06}, Zeros(7), {0, 0}})},
                    Malformed{"string past end", {0x07, 0x05, 'a'}},
                    Malformed{"truncated u16 size", {0x07, 0xfe, 0x01}},
                    Malformed{"truncated u32 size", {0x07, 0xff, 0x01, 0x00}},
                    Malformed{"huge string", {0x07, 0xff, 0xff, 0xff, 0xff, 0xff}},
                    Malformed{"huge list", {0x0c, 0xff, 0xff, 0xff, 0xff, 0x7f}},
                    Malformed{"huge map", {0x0d, 0xff, 0xff, 0xff, 0xff, 0x7f, 0x00}},
                    Malformed{"huge int64 list", {0x0a, 0xff, 0xff, 0xff, 0xff, 0x0f}},
                    Malformed{"int32 list truncated", {0x09, 0x02, 0, 0, 1, 0, 0, 0}},
                    Malformed{"list missing element", {0x0c, 0x02, 0x00}},
                    Malformed{"map missing value", {0x0d, 0x01, 0x07, 0x01, 'k'}},
                    Malformed{"unknown type", {0x0e, 0x00}}, Malformed{"large int", {0x05}},
                    Malformed{"type 255", {0xff}}, Malformed{"trailing bytes", {0x00, 0x00}},
                    Malformed{"too deep", DeepList(StandardMessageCodec::kMaxDepth + 2)}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return n;
    });

TEST(StandardCodecTest, NestingUpToTheLimitDecodes) {
  EXPECT_TRUE(StandardMessageCodec::Decode(DeepList(StandardMessageCodec::kMaxDepth)));
}

TEST(StandardMethodCodecTest, CallRoundTrip) {
  MethodCall call{"setVpnState", EncodableMap{{"on", true}}};
  Bytes bytes = StandardMethodCodec::EncodeMethodCall(call);
  EXPECT_EQ(bytes, Cat({{0x07, 0x0b},
                        Bytes{'s', 'e', 't', 'V', 'p', 'n', 'S', 't', 'a', 't', 'e'},
                        {0x0d, 0x01, 0x07, 0x02, 'o', 'n', 0x01}}));
  auto decoded = StandardMethodCodec::DecodeMethodCall(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value->method, "setVpnState");
  EXPECT_EQ(decoded.value->arguments, call.arguments);
}

TEST(StandardMethodCodecTest, CallWithoutNameOrWithGarbageFails) {
  for (const Bytes& b : {Bytes{}, Bytes{0x03, 1, 0, 0, 0}, Bytes{0x07, 0x01, 'm', 0x00, 0x00}}) {
    EXPECT_FALSE(StandardMethodCodec::DecodeMethodCall(b.data(), b.size()));
  }
}

TEST(StandardMethodCodecTest, Envelopes) {
  using Kind = MethodResponse::Kind;
  Bytes success = StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue(int32_t{5}));
  EXPECT_EQ(success, (Bytes{0x00, 0x03, 5, 0, 0, 0}));
  Bytes error = StandardMethodCodec::EncodeErrorEnvelope("bad", "why", EncodableValue(true));
  EXPECT_EQ(error, (Bytes{0x01, 0x07, 3, 'b', 'a', 'd', 0x07, 3, 'w', 'h', 'y', 0x01}));

  auto s = StandardMethodCodec::DecodeEnvelope(success.data(), success.size());
  ASSERT_TRUE(s);
  EXPECT_EQ(s.value->kind, Kind::kSuccess);
  EXPECT_EQ(s.value->value, EncodableValue(int32_t{5}));

  auto e = StandardMethodCodec::DecodeEnvelope(error.data(), error.size());
  ASSERT_TRUE(e);
  EXPECT_EQ(e.value->kind, Kind::kError);
  EXPECT_EQ(e.value->code, "bad");
  EXPECT_EQ(e.value->message, "why");
  EXPECT_EQ(e.value->details, EncodableValue(true));

  auto empty = StandardMethodCodec::DecodeEnvelope(nullptr, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.value->kind, Kind::kNotImplemented);

  Bytes null_message{0x01, 0x07, 1, 'c', 0x00, 0x00};
  auto n = StandardMethodCodec::DecodeEnvelope(null_message.data(), null_message.size());
  ASSERT_TRUE(n);
  EXPECT_EQ(n.value->message, "");
}

TEST(StandardMethodCodecTest, MalformedEnvelopesFail) {
  for (const Bytes& b : {Bytes{0x02}, Bytes{0x00}, Bytes{0x00, 0x00, 0x00},
                         Bytes{0x01, 0x03, 1, 0, 0, 0, 0x00, 0x00},  // code not a string
                         Bytes{0x01, 0x07, 1, 'c', 0x01, 0x00},      // message a bool
                         Bytes{0x01, 0x07, 1, 'c', 0x00}}) {         // details missing
    EXPECT_FALSE(StandardMethodCodec::DecodeEnvelope(b.data(), b.size()))
        << "first byte " << int(b[0]) << " size " << b.size();
  }
}

}  // namespace
}  // namespace corvanta::engine
