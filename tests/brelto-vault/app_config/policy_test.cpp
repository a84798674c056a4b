/*
 * Tests for the app config policy: the built-in JSON document's two namespaces, its exact text and
 * key order, and how the policy reader treats keys it does not know. They also pin the reader's
 * error text for broken documents and check that loading a broken built-in document ends the
 * process.
 */
#include "app_config/policy.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brelto::app_config {
namespace {

TEST(AppConfigPolicy, BuiltInDocumentGivesBothNamespaces) {
  const AppConfigPolicy& policy = app_config_policy();
  EXPECT_EQ(policy.current_namespace, "com.brelto.app");
  EXPECT_EQ(policy.development_namespace, "com.brelto.app.dev");
}

TEST(AppConfigPolicy, BuiltInDocumentIsPrettyPrintedInKeyOrder) {
  const std::string document(app_config_policy_document());
  // ordered_json keeps keys in document order, which both the byte comparison and the key list
  // below rely on.
  const auto parsed = nlohmann::ordered_json::parse(document);
  // Dumping with two-space indent plus a final line feed must give the stored text byte for byte,
  // so any change of spacing, key order or trailing newline fails here.
  EXPECT_EQ(parsed.dump(2) + "\n", document);

  std::vector<std::string> keys;
  for (const auto& item : parsed.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"current_namespace", "development_namespace", "files", "read_order",
                                            "write_target"}));
  EXPECT_EQ(parsed["files"]["last_vault"], "last-vault.txt");
  EXPECT_EQ(parsed["read_order"].size(), 2u);
}

TEST(AppConfigPolicy, ReaderSkipsOtherKeysWhateverTheirShape) {
  // Only top-level fields count: the same names nested under other keys, and unknown keys of any
  // type, are skipped.
  const auto policy = parse_app_config_policy(
      R"({"files":{"current_namespace":1},"x":[{"development_namespace":null}],)"
      R"("development_namespace":"d","current_namespace":"c","n":3.5})");
  ASSERT_TRUE(policy) << policy.error();
  EXPECT_EQ(policy->current_namespace, "c");
  EXPECT_EQ(policy->development_namespace, "d");
}

TEST(AppConfigPolicy, BrokenDocumentsAreRefusedWithTheReadersError) {
  struct Case {
    const char* document;
    const char* error;
  };
  // Each error ends with the one-based position where the reader stopped; e.g. a missing field is
  // reported at column 29, the closing brace, and the duplicate at column 72, the end of the
  // repeated key.
  const Case cases[] = {
      {R"({"development_namespace":"d"})", "missing field `current_namespace` at line 1 column 29"},
      {R"({"current_namespace":"c"})", "missing field `development_namespace` at line 1 column 25"},
      {R"({"current_namespace":"c","development_namespace":"d","current_namespace":"e"})",
       "duplicate field `current_namespace` at line 1 column 72"},
      {R"({"current_namespace":1,"development_namespace":"d"})",
       "invalid type: integer `1`, expected a string at line 1 column 22"},
      {R"({"current_namespace":"c","development_namespace":{}})",
       "invalid type: map, expected a string at line 1 column 49"},
      {R"({"current_namespace":"c",)", "EOF while parsing a value at line 1 column 25"},
  };
  for (const Case& c : cases) {
    const auto policy = parse_app_config_policy(c.document);
    ASSERT_FALSE(policy) << c.document;
    EXPECT_EQ(policy.error(), c.error) << c.document;
  }
}

TEST(AppConfigPolicyDeathTest, BrokenBuiltInDocumentIsFatal) {
  // The process must die with a message naming the policy file and carrying the reader's own
  // error, rather than return a policy.
  EXPECT_DEATH(load_app_config_policy(R"({"current_namespace":"c"})"),
               "mcp-server/app-config-policy.json must be valid: missing field `development_namespace`");
}

}  // namespace
}  // namespace brelto::app_config
