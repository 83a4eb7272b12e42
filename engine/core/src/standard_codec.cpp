/*
 * Turns EncodableValue trees into bytes and back, and frames them as method calls and reply
 * envelopes. Writer appends a type byte, then a size where the length varies, then the payload.
 * Reader walks a borrowed buffer with one moving position and must mirror Writer's layout, padding
 * included, because nothing on the wire marks the padding. Read failures are thrown as
 * DecodeFailure and turned by Guard into a Decoded with an error, while a size too large to encode
 * throws to the caller.
 */
#include "corvanta/engine/standard_codec.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace corvanta::engine {
namespace {

// These numbers are the wire format, so changing one breaks any peer that still uses the old
// value. There is no 5, and the reader rejects it as unknown.
enum TypeByte : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUInt8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
};

// Holds only a reference, so the vector must outlive the writer. Alignment counts from the
// vector's first byte, not from where this writer began.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

  void Byte(uint8_t b) { out_.push_back(b); }

  template <typename T>
  void Number(T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // The wire is little-endian; hosts we build for are too, but say so.
    static_assert(std::endian::native == std::endian::little);
    out_.insert(out_.end(), bytes, bytes + sizeof(T));
  }

  // Sizes take one, three or five bytes, with 254 and 255 reserved as markers for the longer
  // forms. In hex, 253 is FD, 254 is FE FE 00, 300 is FE 2C 01 and 65536 is FF 00 00 01 00.
  void Size(size_t size) {
    if (size < 254) {
      Byte(static_cast<uint8_t>(size));
    } else if (size <= 0xffff) {
      Byte(254);
      Number(static_cast<uint16_t>(size));
    } else {
      if (size > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("value too large for the standard codec");
      }
      Byte(255);
      Number(static_cast<uint32_t>(size));
    }
  }

  // A lone double has its type byte at offset 0, padding at 1 to 7 and its number at 8. Behind an
  // envelope tag the type byte sits at 1 and six bytes of padding follow.
  void Align(size_t alignment) {
    while (out_.size() % alignment != 0) out_.push_back(0);
  }

  template <typename T>
  void TypedList(const std::vector<T>& list) {
    Size(list.size());
    // Padding comes after the size, even for an empty list, and Reader::TypedList skips it at the
    // same point. Two int32 values alone take 12 bytes: type, size, two of padding and eight of
    // data.
    Align(sizeof(T));
    for (T v : list) Number(v);
  }

  void Value(const EncodableValue& value) {
    std::visit(
        [this](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            Byte(kNull);
          } else if constexpr (std::is_same_v<T, bool>) {
            Byte(v ? kTrue : kFalse);
          } else if constexpr (std::is_same_v<T, int32_t>) {
            Byte(kInt32);
            Number(v);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            Byte(kInt64);
            // Not padded, unlike a double or the elements of an int64 list; the reader expects the
            // number right after the type byte.
            Number(v);
          } else if constexpr (std::is_same_v<T, double>) {
            Byte(kFloat64);
            Align(8);
            Number(v);
          } else if constexpr (std::is_same_v<T, std::string>) {
            Byte(kString);
            Size(v.size());
            out_.insert(out_.end(), v.begin(), v.end());
          } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
            Byte(kUInt8List);
            Size(v.size());
            out_.insert(out_.end(), v.begin(), v.end());
          } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
            Byte(kInt32List);
            TypedList(v);
          } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
            Byte(kInt64List);
            TypedList(v);
          } else if constexpr (std::is_same_v<T, std::vector<double>>) {
            Byte(kFloat64List);
            TypedList(v);
          } else if constexpr (std::is_same_v<T, EncodableList>) {
            Byte(kList);
            Size(v.size());
            for (const auto& item : v) Value(item);
          } else if constexpr (std::is_same_v<T, EncodableMap>) {
            Byte(kMap);
            Size(v.size());
            for (const auto& [key, item] : v) {
              Value(key);
              Value(item);
            }
          }
        },
        value.variant());
  }

 private:
  std::vector<uint8_t>& out_;
};

struct DecodeFailure {
  std::string reason;
};

// Every read is bounds-checked against the end; failures unwind as
// DecodeFailure and become a Decoded error at the public boundary.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ == size_; }
  // Cannot wrap below zero, because each advance is checked first and pos_ never exceeds size_.
  size_t Remaining() const { return size_ - pos_; }
  size_t Position() const { return pos_; }

  [[noreturn]] void Fail(const std::string& reason) const {
    throw DecodeFailure{reason + " at offset " + std::to_string(pos_)};
  }

  uint8_t Byte() {
    if (pos_ >= size_) Fail("unexpected end of message");
    return data_[pos_++];
  }

  template <typename T>
  T Number() {
    if (Remaining() < sizeof(T)) Fail("truncated number");
    T value;
    // Copied instead of cast, since a number may start at an address not aligned for T.
    std::memcpy(&value, data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }

  // Longer forms are accepted for small values too: FE 05 00 reads as 5.
  size_t Size() {
    uint8_t b = Byte();
    if (b < 254) return b;
    if (b == 254) return Number<uint16_t>();
    return Number<uint32_t>();
  }

  // A count of elements that each take at least min_bytes cannot exceed what
  // is left; checking here keeps a forged size from reserving gigabytes.
  size_t Count(size_t min_bytes) {
    size_t n = Size();
    // Dividing avoids the overflow that n * min_bytes could reach. With 10 bytes left, a map may
    // claim at most 5 entries.
    if (n > Remaining() / min_bytes) Fail("size past end of message");
    return n;
  }

  void Align(size_t alignment) {
    // Offsets count from the start of the buffer, so data must begin at the same byte the writer
    // padded from. At offset 9 with alignment 8, mod is 1 and 7 bytes are skipped, whatever they
    // contain.
    size_t mod = pos_ % alignment;
    if (mod == 0) return;
    size_t pad = alignment - mod;
    if (Remaining() < pad) Fail("truncated alignment padding");
    pos_ += pad;
  }

  template <typename T>
  std::vector<T> TypedList() {
    size_t n = Size();
    Align(sizeof(T));
    // Tested before the vector is allocated, so a size the message cannot back never reserves
    // memory.
    if (n > Remaining() / sizeof(T)) Fail("typed list past end of message");
    std::vector<T> list(n);
    // The data() of an empty vector may be null, which memcpy does not allow even for zero bytes.
    if (n) std::memcpy(list.data(), data_ + pos_, n * sizeof(T));
    pos_ += n * sizeof(T);
    return list;
  }

  std::string Bytes(size_t n) {
    if (n > Remaining()) Fail("string past end of message");
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

  EncodableValue Value(int depth = 0) {
    // The outermost value has depth 0 and each list or map adds one, which bounds the recursion
    // however long the message is.
    if (depth > StandardMessageCodec::kMaxDepth) Fail("nesting too deep");
    uint8_t type = Byte();
    switch (type) {
      case kNull:
        return EncodableValue();
      case kTrue:
        return EncodableValue(true);
      case kFalse:
        return EncodableValue(false);
      case kInt32:
        return EncodableValue(Number<int32_t>());
      case kInt64:
        return EncodableValue(Number<int64_t>());
      case kFloat64:
        Align(8);
        return EncodableValue(Number<double>());
      case kString:
        return EncodableValue(Bytes(Size()));
      case kUInt8List: {
        std::string raw = Bytes(Size());
        return EncodableValue(std::vector<uint8_t>(raw.begin(), raw.end()));
      }
      case kInt32List:
        return EncodableValue(TypedList<int32_t>());
      case kInt64List:
        return EncodableValue(TypedList<int64_t>());
      case kFloat64List:
        return EncodableValue(TypedList<double>());
      case kList: {
        // Even the smallest element takes its type byte.
        size_t n = Count(1);
        EncodableList list;
        list.reserve(n);
        for (size_t i = 0; i < n; ++i) list.push_back(Value(depth + 1));
        return EncodableValue(std::move(list));
      }
      case kMap: {
        // An entry is at least two type bytes, one for the key and one for the value.
        size_t n = Count(2);
        EncodableMap map;
        for (size_t i = 0; i < n; ++i) {
          // Read in its own statement because the key comes first on the wire and the evaluation
          // order of arguments is not fixed. If a key repeats, the last value wins.
          EncodableValue key = Value(depth + 1);
          map.insert_or_assign(std::move(key), Value(depth + 1));
        }
        return EncodableValue(std::move(map));
      }
      default:
        // Byte() has already moved on; stepping back makes the reported offset that of the unknown
        // byte.
        --pos_;
        Fail("unknown type byte " + std::to_string(type));
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Returns either a value with an empty error or no value with the reason. Other exceptions, such
// as a failed allocation, pass through to the caller.
template <typename T, typename Fn>
Decoded<T> Guard(Fn&& fn) {
  try {
    return Decoded<T>{fn(), {}};
  } catch (const DecodeFailure& failure) {
    return Decoded<T>{std::nullopt, failure.reason};
  }
}

}  // namespace

void StandardMessageCodec::EncodeTo(const EncodableValue& value, std::vector<uint8_t>& out) {
  Writer(out).Value(value);
}

std::vector<uint8_t> StandardMessageCodec::Encode(const EncodableValue& value) {
  std::vector<uint8_t> out;
  EncodeTo(value, out);
  return out;
}

Decoded<EncodableValue> StandardMessageCodec::Decode(const uint8_t* data, size_t size) {
  return Guard<EncodableValue>([&] {
    Reader reader(data, size);
    EncodableValue value = reader.Value();
    if (!reader.AtEnd()) reader.Fail("trailing bytes");
    return value;
  });
}

std::vector<uint8_t> StandardMethodCodec::EncodeMethodCall(const MethodCall& call) {
  std::vector<uint8_t> out;
  // One writer for both values, so padding in the arguments takes the name's length into account.
  Writer writer(out);
  writer.Value(EncodableValue(call.method));
  writer.Value(call.arguments);
  return out;
}

Decoded<MethodCall> StandardMethodCodec::DecodeMethodCall(const uint8_t* data, size_t size) {
  return Guard<MethodCall>([&] {
    Reader reader(data, size);
    EncodableValue name = reader.Value();
    auto* method = name.GetIf<std::string>();
    if (!method) reader.Fail("method name is not a string");
    MethodCall call{*method, {}};
    // A message that ends after the name is accepted and leaves the arguments null.
    if (!reader.AtEnd()) call.arguments = reader.Value();
    if (!reader.AtEnd()) reader.Fail("trailing bytes");
    return call;
  });
}

std::vector<uint8_t> StandardMethodCodec::EncodeSuccessEnvelope(const EncodableValue& value) {
  // The envelope tag, 0 for success and 1 for error, is in the vector before the writer starts, so
  // alignment counts it.
  std::vector<uint8_t> out{0};
  Writer(out).Value(value);
  return out;
}

std::vector<uint8_t> StandardMethodCodec::EncodeErrorEnvelope(const std::string& code,
                                                              const std::string& message,
                                                              const EncodableValue& details) {
  std::vector<uint8_t> out{1};
  Writer writer(out);
  writer.Value(EncodableValue(code));
  // An empty message travels as null, and DecodeEnvelope turns null back into an empty string.
  writer.Value(message.empty() ? EncodableValue() : EncodableValue(message));
  writer.Value(details);
  return out;
}

Decoded<MethodResponse> StandardMethodCodec::DecodeEnvelope(const uint8_t* data, size_t size) {
  // Distinct from a success carrying null, which is two bytes, the tag 0 and the type byte 0.
  if (size == 0) return {MethodResponse::NotImplemented(), {}};
  return Guard<MethodResponse>([&] {
    Reader reader(data, size);
    uint8_t tag = reader.Byte();
    MethodResponse response;
    if (tag == 0) {
      response = MethodResponse::Success(reader.Value());
    } else if (tag == 1) {
      EncodableValue code = reader.Value();
      EncodableValue message = reader.Value();
      EncodableValue details = reader.Value();
      // Checked after all three values are read, so the offset in this error lies behind the
      // details.
      if (!code.GetIf<std::string>()) reader.Fail("error code is not a string");
      if (!message.IsNull() && !message.GetIf<std::string>()) {
        reader.Fail("error message is neither a string nor null");
      }
      response = MethodResponse::Error(
          *code.GetIf<std::string>(),
          message.IsNull() ? std::string() : *message.GetIf<std::string>(), std::move(details));
    } else {
      reader.Fail("unknown envelope tag " + std::to_string(tag));
    }
    if (!reader.AtEnd()) reader.Fail("trailing bytes");
    return response;
  });
}

}  // namespace corvanta::engine
