// The argument forms of the listing commands: "path" must be a string,
// "visibility" an object of three flags or an array of three booleans.

#include "listing_fixture.hpp"

namespace brelto::commands::testing {
namespace {

// The same three errors hold for all five listings; a JSON null is reported as a "unit value".
TEST_F(ListingTest, PathMustBeAStringInEveryListing) {
  for (const std::string command :
       {"list_vault", "list_vault_tree", "read_vault_snapshot", "list_vault_files", "list_vault_folders"}) {
    EXPECT_EQ(error(command, Json::object()),
              "invalid args `path` for command `" + command + "`: command " + command + " missing required key path");
    EXPECT_EQ(error(command, Json{{"path", nullptr}}),
              "invalid args `path` for command `" + command + "`: invalid type: unit value, expected a string");
    EXPECT_EQ(error(command, Json{{"path", 7}}),
              "invalid args `path` for command `" + command + "`: invalid type: integer `7`, expected a string");
  }
}

// Missing fields are reported one at a time, in the order pdf, image, other. The array form needs
// exactly three booleans, and a bare number is no visibility at all.
TEST_F(ListingTest, BadVisibilityIsAnArgumentErrorAndPathIsReadFirst) {
  const std::string head = "invalid args `visibility` for command `list_vault_files`: ";
  struct Case {
    Json visibility;
    std::string detail;
  } cases[] = {
      {Json{{"pdf", true}}, "missing field `image`"},
      {Json{{"image", true}}, "missing field `pdf`"},
      {Json{{"pdf", true}, {"image", false}}, "missing field `other`"},
      {Json{{"pdf", "yes"}, {"image", false}, {"other", false}}, "invalid type: string \"yes\", expected a boolean"},
      {Json::array({true, false}), "invalid length 2, expected struct VaultFileVisibility with 3 elements"},
      {Json::array({true, false, true, true}), "invalid length 4, expected fewer elements in array"},
      {Json(5), "invalid type: integer `5`, expected struct VaultFileVisibility"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error("list_vault_files", Json{{"path", vault_.string()}, {"visibility", c.visibility}}), head + c.detail)
        << c.visibility.dump();
  }
  // Both arguments are bad here, and only the path error is answered, so path is checked before
  // visibility.
  EXPECT_EQ(error("list_vault_files", Json{{"path", 1}, {"visibility", 5}}),
            "invalid args `path` for command `list_vault_files`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace brelto::commands::testing
