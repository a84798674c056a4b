/*
 * Writes JSON text into out_ in one pass, either compact or, when pretty_ is set, indented two
 * spaces per depth. Callers open containers, name keys and write values in document order.
 * before_value and key put the separating comma and line break in place from two flags: empty_
 * means nothing has been written yet at this depth, and after_key_ means a key is waiting for its
 * value. write_value walks a Value through these same calls, and append_quoted escapes string
 * content through a byte table.
 */
#include "json/detail/text_writer.hpp"

#include <array>
#include <charconv>

#include "json/detail/number_format.hpp"

namespace brelto::json::detail {

namespace {

// How each byte is written inside a string: 0 as itself, 'u' as \u00xx,
// anything else as a backslash and that letter.
constexpr auto kEscape = [] {
  // Bytes of 0x80 and above, and printable ASCII including '/', stay 0, so UTF-8 passes through
  // unchanged.
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

template <class Integer>
void append_integer(std::string& out, Integer value) {
  // 24 bytes hold the longest 64-bit integer, "-9223372036854775808" (20 characters).
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

void TextWriter::new_line() {
  out_ += '\n';
  out_.append(depth_ * 2, ' ');
}

void TextWriter::before_value() {
  // A value right after its key takes no comma or line break. At depth 0 it is the single
  // top-level value.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  if (!empty_) out_ += ',';
  empty_ = false;
  if (pretty_) new_line();
}

void TextWriter::begin_container(char bracket) {
  before_value();
  out_ += bracket;
  ++depth_;
  empty_ = true;
}

void TextWriter::end_container(char bracket) {
  --depth_;
  // An empty container is written as "[]" or "{}" with no line break. empty_ is then false,
  // because the container is itself a value of its parent.
  if (!empty_ && pretty_) new_line();
  out_ += bracket;
  empty_ = false;
}

void TextWriter::begin_array() { begin_container('['); }
void TextWriter::end_array() { end_container(']'); }
void TextWriter::begin_object() { begin_container('{'); }
void TextWriter::end_object() { end_container('}'); }

// Does not go through before_value. It writes the comma itself and sets after_key_, so the value
// that follows adds nothing before it.
void TextWriter::key(std::string_view name) {
  if (!empty_) out_ += ',';
  empty_ = false;
  if (pretty_) new_line();
  append_quoted(name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void TextWriter::write_null() {
  before_value();
  out_ += "null";
}

void TextWriter::write_bool(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void TextWriter::write_u64(std::uint64_t value) {
  before_value();
  append_integer(out_, value);
}

void TextWriter::write_i64(std::int64_t value) {
  before_value();
  append_integer(out_, value);
}

void TextWriter::write_f64(double value) {
  before_value();
  append_f64(out_, value);
}

void TextWriter::write_f32(float value) {
  before_value();
  append_f32(out_, value);
}

void TextWriter::write_string(std::string_view value) {
  before_value();
  append_quoted(value);
}

void TextWriter::append_quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const char escape = kEscape[byte];
    if (escape == 0) continue;
    out_.append(text.data() + plain_from, i - plain_from);
    plain_from = i + 1;
    out_ += '\\';
    if (escape == 'u') {
      out_ += "u00";
      out_ += kHex[byte >> 4];
      out_ += kHex[byte & 0xF];
    } else {
      out_ += escape;
    }
  }
  out_.append(text.data() + plain_from, text.size() - plain_from);
  out_ += '"';
}

void TextWriter::write_value(const Value& value) {
  using Type = Value::value_t;
  switch (value.type()) {
    case Type::null:
    // A discarded value is written as null, and binary data as an array of byte numbers.
    case Type::discarded: write_null(); return;
    case Type::boolean: write_bool(value.get<bool>()); return;
    case Type::number_integer: write_i64(value.get<std::int64_t>()); return;
    case Type::number_unsigned: write_u64(value.get<std::uint64_t>()); return;
    case Type::number_float: write_f64(value.get<double>()); return;
    case Type::string: write_string(value.get_ref<const std::string&>()); return;
    case Type::array:
      begin_array();
      for (const auto& item : value) write_value(item);
      end_array();
      return;
    case Type::object:
      begin_object();
      for (const auto& [name, item] : value.items()) {
        key(name);
        write_value(item);
      }
      end_object();
      return;
    case Type::binary:
      begin_array();
      for (const std::uint8_t byte : value.get_binary()) write_u64(byte);
      end_array();
      return;
  }
}

}  // namespace brelto::json::detail
