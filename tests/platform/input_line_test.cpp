/*
 * Tests the reader for line-based JSON input: splitting a buffer into lines, classifying each line
 * by the known member it holds (cmd, scheme, window_event, query, ping or quit), keeping the id as
 * its original text, limiting nesting before parsing, and pulling commands, scheme requests and
 * numbers out of a parsed message. read_input_line returns an InputLine whose kind, id, has_id and
 * message the tests check; command_call_of, scheme_request_of and input_number then work on that
 * parsed message. Where a line holds two known members, the one written first wins in every case
 * shown.
 */
#include "platform/input_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brelto::platform {
namespace {

using Json = nlohmann::ordered_json;

TEST(InputLineTest, TakesCompleteLinesAndKeepsTheRest) {
  // \r\n ends a line like \n, with the \r dropped, and the empty line between is not returned; the
  // unterminated tail stays in pending for the next call.
  std::string pending = "{\"a\":1}\r\n\n{\"b\":2}\n{\"c\"";
  EXPECT_EQ(take_input_lines(pending), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
  EXPECT_EQ(pending, "{\"c\"");
  // Appending the rest completes the tail, which then comes out whole and leaves pending empty.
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
  // An array and a truncated object are both NotAnObject; an object holding only id is Unknown,
  // since id names no kind.
  for (const Case& c : cases) EXPECT_EQ(read_input_line(c.line).kind, c.kind) << c.line;
}

TEST(InputLineTest, TheIdIsKeptAsTheTextItCameAs) {
  struct Case {
    std::string line;
    std::string id;
    bool has_id;
    InputKind kind;
  };
  const Case cases[] = {
      {R"({"id":123456789012345678901234567890,"cmd":"x"})", "123456789012345678901234567890", true,
       InputKind::Command},
      {R"({"id":1e400,"cmd":"x"})", "1e400", true, InputKind::Command},
      {R"({"id":-1E-400,"ping":1})", "-1E-400", true, InputKind::Ping},
      {R"({"id":-0.0,"cmd":"x"})", "-0.0", true, InputKind::Command},
      {R"({"id":1.50,"cmd":"x"})", "1.50", true, InputKind::Command},
      {R"({ "id" :	7 , "cmd":"x"})", "7", true, InputKind::Command},
      {R"({"id":"a\u00e9\"},","cmd":"x"})", R"("a\u00e9\"},")", true, InputKind::Command},
      {R"({"\u0069d":"escaped key","cmd":"x"})", R"("escaped key")", true, InputKind::Command},
      {R"({"id" : { "a" : [ 1 , "b c" ] } ,"cmd":"x"})", R"({"a":[1,"b c"]})", true, InputKind::Command},
      {R"({"id":null,"cmd":"x"})", "null", true, InputKind::Command},
      // The last of two ids counts, as in the parsed object.
      {R"({"id":1,"cmd":"x","id":2})", "2", true, InputKind::Command},
      // Only the top-level member is the id.
      {R"({"cmd":"x","args":{"id":5}})", "null", false, InputKind::Command},
      {R"({"cmd":"x","args":["id",5]})", "null", false, InputKind::Command},
      {R"({"cmd":"id","x":"\"id\":3"})", "null", false, InputKind::Command},
      // Not a value: nothing to echo, and the line is refused.
      {R"({"id":01,"cmd":"x"})", "null", false, InputKind::NotAnObject},
      {R"({"id":1.,"cmd":"x"})", "null", false, InputKind::NotAnObject},
      {R"({"id":1 2,"cmd":"x"})", "null", false, InputKind::NotAnObject},
      {R"({"id":nope,"cmd":"x"})", "null", false, InputKind::NotAnObject},
      {std::string(R"({"id":"a")") + '\0' + R"(junk,"cmd":"x"})", "null", false, InputKind::NotAnObject},
      // A broken line still has its id read for the refusal.
      {R"({"id":9,"cmd":)", "9", true, InputKind::NotAnObject},
      {R"({"id":9,"cmd":"x")", "9", true, InputKind::NotAnObject},
      {R"([{"id":1}])", "null", false, InputKind::NotAnObject},
  };
  // id is the raw JSON text of the top-level member: numbers keep their spelling even beyond
  // double range (1e400, 1.50, -0.0), strings keep quotes and escapes, and objects lose their
  // whitespace. An escaped key spelling id counts, and a raw NUL inside a string refuses the line.
  for (const Case& c : cases) {
    const InputLine read = read_input_line(c.line);
    EXPECT_EQ(read.id, c.id) << c.line;
    EXPECT_EQ(read.has_id, c.has_id) << c.line;
    EXPECT_EQ(read.kind, c.kind) << c.line;
    // The parsed object holds the id as null, whatever it was.
    if (read.has_id && read.kind != InputKind::NotAnObject) {
      // Code working from message therefore never sees the id's value; the raw text is its only
      // form.
      EXPECT_EQ(read.message["id"], nullptr) << c.line;
    }
  }
}

TEST(InputLineTest, NestingIsLimitedBeforeTheLineIsParsed) {
  // nested(3) is "[[[]]]": depth opening brackets followed by as many closing ones.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string line;
    InputKind kind;
    std::string id;
  };
  const Case cases[] = {
      // The line's own object is one level.
      {R"({"id":1,"cmd":"x","args":)" + nested(kMaxInputDepth - 1) + "}", InputKind::Command, "1"},
      {R"({"id":1,"cmd":"x","args":)" + nested(kMaxInputDepth) + "}", InputKind::TooDeep, "1"},
      {R"({"cmd":"x","args":{"a":)" + nested(50'000) + R"(},"id":"late"})", InputKind::TooDeep, R"("late")"},
      // Unclosed: refused all the same, without reading it.
      {R"({"id":3,"cmd":"x","args":)" + std::string(50'000, '{'), InputKind::TooDeep, "3"},
      // An id nesting too deep is not read either.
      {R"({"id":)" + nested(kMaxInputDepth - 1) + R"(,"cmd":"x"})", InputKind::Command, nested(kMaxInputDepth - 1)},
      {R"({"id":)" + nested(kMaxInputDepth) + R"(,"cmd":"x"})", InputKind::TooDeep, "null"},
      // Brackets inside strings do not nest.
      {R"({"id":4,"cmd":"x","args":[")" + std::string(50'000, '[') + R"("]})", InputKind::Command, "4"},
      {R"({"id":5,"cmd":"x","args":["\"[[[[\\"]})", InputKind::Command, "5"},
  };
  // The outer object is one level, so args nested kMaxInputDepth - 1 deep reaches the limit
  // exactly and passes while one more is TooDeep. The id is still read from a too-deep line, even
  // after 50000 levels as in the "late" case, unless the id is itself what nests too deep.
  // Brackets inside strings, even after an escaped quote, add no depth.
  for (const Case& c : cases) {
    const InputLine read = read_input_line(c.line);
    EXPECT_EQ(read.kind, c.kind) << c.line.substr(0, 80);
    EXPECT_EQ(read.id, c.id) << c.line.substr(0, 80);
  }
  const InputLine deepest = read_input_line(cases[0].line);
  ASSERT_EQ(deepest.kind, InputKind::Command);
  // Parsing the deepest allowed line keeps its payload intact: the dump matches the text sent.
  EXPECT_EQ(command_call_of(deepest.message).payload->dump(), nested(kMaxInputDepth - 1));
}

TEST(InputLineTest, CommandCallDefaultsAndBytes) {
  const CommandCall plain = command_call_of(Json::parse(R"({"cmd":"go"})"));
  EXPECT_EQ(plain.name, "go");
  // A command without a window goes to "main" and, without args, gets an empty object as payload.
  EXPECT_EQ(plain.window_label, "main");
  EXPECT_FALSE(plain.bytes_payload);
  EXPECT_EQ(*plain.payload, Json::object());

  const CommandCall bytes = command_call_of(Json::parse(R"({"cmd":"go","bytes":"AA==","window":"w"})"));
  // A bytes member sets bytes_payload and leaves payload null.
  EXPECT_TRUE(bytes.bytes_payload);
  EXPECT_TRUE(bytes.payload->is_null());
  EXPECT_EQ(bytes.window_label, "w");
}

TEST(InputLineTest, SchemeBodyMustDecode) {
  auto bad = scheme_request_of(Json::parse(R"({"scheme":"s","body_base64":"!!"})"));
  ASSERT_FALSE(bad.has_value());
  // A body that does not decode is an error, not an empty body.
  EXPECT_EQ(bad.error(), "body_base64 is not base64");
  auto good = scheme_request_of(Json::parse(R"({"scheme":"s","body_base64":"aGk=","headers":{"A":"b","N":1}})"));
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->body, "hi");
  EXPECT_EQ(good->method, "GET");
  // Method defaults to GET, and only the string-valued header is kept; N, whose value is a number,
  // is dropped.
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
  // The fallback 7 marks refusals: fractions are cut toward zero (12.9 to 12, -0.5 to 0,
  // 2147483647.5 to 2147483647), and a value outside the type after cutting, or a string, gives 7.
  // So -20 fits int32 but not uint32, and 2147483648 fits only uint32.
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
  // A double takes 1e300 as it is; an absent key gives the fallback.
  EXPECT_EQ(input_number<double>(Json::parse(R"({"v":1e300})"), "v", 1.0), 1e300);
  EXPECT_EQ(input_number<double>(Json::parse(R"({})"), "v", 1.5), 1.5);
}

}  // namespace
}  // namespace brelto::platform
