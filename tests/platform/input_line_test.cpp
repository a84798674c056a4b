#include "platform/input_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brelto::platform {
namespace {

using Json = nlohmann::ordered_json;

TEST(InputLineTest, TakesCompleteLinesAndKeepsTheRest) {
  std::string pending = "{\"a\":1}\r\n\n{\"b\":2}\n{\"c\"";
  EXPECT_EQ(take_input_lines(pending), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
  EXPECT_EQ(pending, "{\"c\"");
  pending += ":3}\n";
  EXPECT_EQ(take_input_lines(pending), (std::vector<std::string>{"{\"c\":3}"}));
  EXPECT_TRUE(pending.empty());
}

TEST(InputLineTest, KindIsTheFirstKnownMember) {
  struct Case {
    const char* line;
    InputKind kind;
  };
  const Case cases[] = {
      {R"({"id":1,"cmd":"x","scheme":"s"})", InputKind::Command},
      {R"({"scheme":"s","window_event":"moved"})", InputKind::Scheme},
      {R"({"window_event":"moved","query":"host"})", InputKind::WindowEvent},
      {R"({"query":"host","ping":1})", InputKind::Query},
      {R"({"ping":null,"quit":true})", InputKind::Ping},
      {R"({"quit":false})", InputKind::Quit},
      {R"({"id":2})", InputKind::Unknown},
      {R"([1,2])", InputKind::NotAnObject},
      {R"({"cmd":)", InputKind::NotAnObject},
  };
  for (const Case& c : cases) EXPECT_EQ(read_input_line(c.line).kind, c.kind) << c.line;
}

TEST(InputLineTest, CommandCallDefaultsAndBytes) {
  const CommandCall plain = command_call_of(Json::parse(R"({"cmd":"go"})"));
  EXPECT_EQ(plain.name, "go");
  EXPECT_EQ(plain.window_label, "main");
  EXPECT_FALSE(plain.bytes_payload);
  EXPECT_EQ(*plain.payload, Json::object());

  const CommandCall bytes = command_call_of(Json::parse(R"({"cmd":"go","bytes":"AA==","window":"w"})"));
  EXPECT_TRUE(bytes.bytes_payload);
  EXPECT_TRUE(bytes.payload->is_null());
  EXPECT_EQ(bytes.window_label, "w");
}

TEST(InputLineTest, SchemeBodyMustDecode) {
  auto bad = scheme_request_of(Json::parse(R"({"scheme":"s","body_base64":"!!"})"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "body_base64 is not base64");
  auto good = scheme_request_of(Json::parse(R"({"scheme":"s","body_base64":"aGk=","headers":{"A":"b","N":1}})"));
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->body, "hi");
  EXPECT_EQ(good->method, "GET");
  ASSERT_EQ(good->headers.size(), 1u);
}

// Window geometry comes from the page: a number that does not fit the
// field keeps the old value instead of converting out of range.
TEST(InputLineTest, NumbersOutsideTheFieldsRangeKeepTheFallback) {
  struct Case {
    const char* json;
    std::int32_t as_i32;
    std::uint32_t as_u32;
  };
  const Case cases[] = {
      {"10", 10, 10},
      {"-20", -20, 7},
      {"12.9", 12, 12},
      {"-0.5", 0, 0},
      {"1e300", 7, 7},
      {"-1e300", 7, 7},
      {"2147483648", 7, 2147483648u},
      {"-2147483648", -2147483647 - 1, 7},
      {"-2147483649", 7, 7},
      {"4294967296", 7, 7},
      {"18446744073709551615", 7, 7},
      {"2147483647.5", 2147483647, 2147483647u},
      {"\"5\"", 7, 7},
  };
  for (const Case& c : cases) {
    const Json message = Json::parse(std::string(R"({"v":)") + c.json + "}");
    EXPECT_EQ(input_number<std::int32_t>(message, "v", 7), c.as_i32) << c.json;
    EXPECT_EQ(input_number<std::uint32_t>(message, "v", 7), c.as_u32) << c.json;
  }
  EXPECT_EQ(input_number<double>(Json::parse(R"({"v":1e300})"), "v", 1.0), 1e300);
  EXPECT_EQ(input_number<double>(Json::parse(R"({})"), "v", 1.5), 1.5);
}

}  // namespace
}  // namespace brelto::platform
