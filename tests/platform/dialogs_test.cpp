// The dialogs over the headless channel, and the forms their answers reach
// a command in: a path, a text, a list of texts, or none.

#include "platform/dialogs.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/headless_host.hpp"

namespace brelto::platform {
namespace {

using Json = nlohmann::ordered_json;

// Runs one command whose body asks a dialog; the page answers the dialog
// line with `answer` (its "dialogAnswer" filled in). Returns every line.
std::vector<Json> run_dialog(std::function<void(AppHandle&, std::function<void(std::string)>)> ask, Json answer) {
  // The lock keeps lines consistent in case the output callback is called from more than one
  // thread.
  std::mutex mutex;
  std::vector<Json> lines;
  // Set right after construction and before any line is submitted, so the callback never sees a
  // null pointer once output begins.
  HeadlessApp* running = nullptr;
  AppBuilder builder;
  // Every command, whatever its name, runs ask with a reply that forwards the JSON text it is
  // given.
  builder.invoke_handler([ask](AppHandle& app, CommandCall& call) {
    auto reply = call.reply;
    ask(app, [reply](std::string json_text) { reply(std::move(json_text)); });
    return true;
  });
  HeadlessOptions options;
  options.runtime = {2, 2};
  options.output = [&](std::string_view text) {
    Json line = Json::parse(text);
    std::lock_guard lock(mutex);
    lines.push_back(line);
    // The dialog is answered by copying answer and filling dialogAnswer with the dialog's
    // dialogId, which ties the answer to that dialog.
    if (line.contains("dialog")) {
      Json reply = answer;
      reply["dialogAnswer"] = line["dialogId"];
      running->submit_line(reply.dump());
    }
    // A line with "id" is the command's reply. Quitting then lets run return, so run_dialog ends
    // once the command has answered.
    if (line.contains("id")) running->submit_line(R"({"quit":true})");
  };
  AppContext context;
  WindowConfig main_window;
  main_window.label = "main";
  main_window.width = 800;
  main_window.height = 600;
  context.windows = {main_window};
  HeadlessApp app(std::move(builder), context, {}, options);
  running = &app;
  // The command name is unused, since the handler answers every command the same way.
  app.submit_line(R"({"id":1,"cmd":"pick","args":{}})");
  app.run([](AppHandle&, const RunEvent&) {});
  return lines;
}

// Returns the first line holding key, or a null JSON value when none does, so a missing line fails
// the comparisons instead of throwing.
Json line_with(const std::vector<Json>& lines, const char* key) {
  for (const auto& line : lines) {
    if (line.contains(key)) return line;
  }
  return Json();
}

// Three outcomes reach the command: "undelivered" when no answer came, null when no list was
// chosen, or the list itself.
std::string list_reply(const PickedFilePaths& picked) {
  if (!picked.delivered) return "\"undelivered\"";
  return picked.paths ? Json(*picked.paths).dump() : "null";
}

std::string path_reply(const PickedPath& picked) {
  if (!picked.delivered) return "\"undelivered\"";
  return picked.path ? Json(picked.path->string()).dump() : "null";
}

TEST(Dialogs, SeveralFilesArriveInTheDialogsOrder) {
  auto ask = [](AppHandle& app, std::function<void(std::string)> reply) {
    pick_file_paths(app, OpenFilesDialog{std::nullopt, {{"Documents", document_extensions()}}},
                    [reply](PickedFilePaths picked) { reply(list_reply(picked)); });
  };
  auto lines = run_dialog(ask, Json{{"paths", {"/d/c.pdf", "/d/a.docx", "relative.csv", "/d/b.odt"}}});
  Json dialog = line_with(lines, "dialog");
  EXPECT_EQ(dialog["dialog"], "open_files");
  EXPECT_EQ(dialog["filters"][0]["name"], "Documents");
  // The dialog line carries the filter's 21 extensions from document_extensions, beginning with
  // csv and ending with xlsx.
  EXPECT_EQ(dialog["filters"][0]["extensions"].size(), 21u);
  EXPECT_EQ(dialog["filters"][0]["extensions"][0], "csv");
  EXPECT_EQ(dialog["filters"][0]["extensions"][20], "xlsx");
  // An entry that is no file path is left out.
  EXPECT_EQ(line_with(lines, "id")["ok"], Json({"/d/c.pdf", "/d/a.docx", "/d/b.odt"}));

  // A null list answers null.
  EXPECT_EQ(line_with(run_dialog(ask, Json{{"paths", nullptr}}), "id")["ok"], nullptr);
  // A list whose only entry is a relative path becomes an empty list rather than null.
  EXPECT_EQ(line_with(run_dialog(ask, Json{{"paths", Json::array({"x"})}}), "id")["ok"], Json::array());
}

TEST(Dialogs, ASaveDialogSuggestsItsNameAndAnswersAPath) {
  auto ask = [](AppHandle& app, std::function<void(std::string)> reply) {
    pick_save_path(app, SaveFileDialog{std::nullopt, {{"PDF", {"pdf"}}}, std::nullopt, "Weekly notes.pdf"},
                   [reply](PickedPath picked) { reply(path_reply(picked)); });
  };
  auto lines = run_dialog(ask, Json{{"path", "/out/Weekly notes.pdf"}});
  Json dialog = line_with(lines, "dialog");
  EXPECT_EQ(dialog["dialog"], "save_file");
  // The fourth SaveFileDialog field is sent to the page as fileName.
  EXPECT_EQ(dialog["fileName"], "Weekly notes.pdf");
  EXPECT_EQ(line_with(lines, "id")["ok"], "/out/Weekly notes.pdf");
  // A null path is treated as no choice and answers null.
  EXPECT_EQ(line_with(run_dialog(ask, Json{{"path", nullptr}}), "id")["ok"], nullptr);
  // What the dialog reports must be a file path to count as a choice.
  EXPECT_EQ(line_with(run_dialog(ask, Json{{"path", ""}}), "id")["ok"], nullptr);
}

TEST(Dialogs, FolderAndFileAnswerInThePathForm) {
  auto folder = [](AppHandle& app, std::function<void(std::string)> reply) {
    pick_folder(app, PickFolderDialog{}, [reply](PickedPath picked) { reply(path_reply(picked)); });
  };
  EXPECT_EQ(line_with(run_dialog(folder, Json{{"path", "/plugins/one"}}), "id")["ok"], "/plugins/one");
  auto file = [](AppHandle& app, std::function<void(std::string)> reply) {
    pick_file(app, OpenFileDialog{std::nullopt, {{"Plugin archive", {"zip"}}}},
              [reply](PickedPath picked) { reply(path_reply(picked)); });
  };
  auto lines = run_dialog(file, Json{{"path", "/p/a.zip"}});
  EXPECT_EQ(line_with(lines, "dialog")["dialog"], "open_file");
  EXPECT_EQ(line_with(lines, "id")["ok"], "/p/a.zip");
}

// Two malformed answers to the same dialog each get an error reply under their own id while the
// dialog keeps waiting. The quit then closes the app with the dialog unanswered.
TEST(Dialogs, AMalformedListAnswerIsRefusedAndTheDialogStaysOpen) {
  std::mutex mutex;
  std::vector<Json> lines;
  HeadlessApp* running = nullptr;
  AppBuilder builder;
  builder.invoke_handler([](AppHandle& app, CommandCall& call) {
    auto reply = call.reply;
    pick_file_paths(app, OpenFilesDialog{}, [reply](PickedFilePaths picked) { reply(list_reply(picked)); });
    return true;
  });
  HeadlessOptions options;
  options.runtime = {2, 2};
  options.output = [&](std::string_view text) {
    Json line = Json::parse(text);
    std::lock_guard lock(mutex);
    lines.push_back(line);
    if (line.contains("dialog")) {
      // A single "path" answer to a dialog that asks for several files is refused.
      running->submit_line(R"({"id":7,"dialogAnswer":1,"path":"/a"})");
      // A list holding a number is refused as a whole.
      running->submit_line(R"({"id":8,"dialogAnswer":1,"paths":["/a",2]})");
      running->submit_line(R"({"quit":true})");
    }
  };
  AppContext context;
  HeadlessApp app(std::move(builder), context, {}, options);
  running = &app;
  app.submit_line(R"({"id":1,"cmd":"pick","args":{}})");
  app.run([](AppHandle&, const RunEvent&) {});
  std::vector<Json> replies;
  for (const auto& line : lines) {
    if (line.contains("id")) replies.push_back(line);
  }
  // Three replies: the two refusals, then the pick command answering at shutdown.
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], Json::parse(R"({"id":7,"error":"a dialog answer needs paths, a list of texts or null"})"));
  EXPECT_EQ(replies[1], Json::parse(R"({"id":8,"error":"a dialog answer needs paths, a list of texts or null"})"));
  // Closed with the application: no answer came.
  EXPECT_EQ(replies[2], Json::parse(R"({"id":1,"ok":"undelivered"})"));
}

}  // namespace
}  // namespace brelto::platform

namespace brelto::platform {
namespace {

// A dialog host that answers every dialog at once with paths of its own,
// bytes that are no UTF-8 among them.
class AnsweringHost final : public AppHandle, public DialogHost {
 public:
  // Only the two open-file methods do real work. runtime throws, so any dialog path that reached
  // for the runtime would fail the test.
  explicit AnsweringHost(std::vector<std::filesystem::path> answer) : answer_(std::move(answer)) {}
  const StateRegistry& states() const override { return states_; }
  Runtime& runtime() override { throw std::logic_error("no runtime"); }
  const KnownFolders& paths() const override { return paths_; }
  const AppContext& context() const override { return context_; }
  AssetScope& asset_scope() override { return scope_; }
  std::shared_ptr<Window> window(std::string_view) override { return nullptr; }
  std::vector<std::string> window_labels() override { return {}; }
  Status emit_to(std::string_view, std::string_view, std::string_view) override { return {}; }
  Status emit_all(std::string_view, std::string_view) override { return {}; }
  Status add_plugin(Plugin) override { return {}; }
  std::vector<std::string> plugin_names() const override { return {}; }
  Status register_deep_link_schemes(const std::vector<std::string>&) override { return {}; }
  void exit(int) override {}
  void restart() override {}

  void show_open_file(OpenFileDialog, OpenFileCallback done) override {
    // Answers with the first path, so answer_ must hold at least one entry.
    done(OpenFileAnswer{DialogEnd::Chosen, answer_.front()});
  }
  void show_open_files(OpenFilesDialog, OpenFilesCallback done) override {
    done(OpenFilesAnswer{DialogEnd::Chosen, answer_});
  }

 private:
  std::vector<std::filesystem::path> answer_;
  StateRegistry states_;
  KnownFolders paths_;
  AppContext context_;
  AssetScope scope_;
};

TEST(Dialogs, BytesThatAreNoUtf8ArriveReplacedAsTextAndUnchangedAsAPath) {
  const std::filesystem::path odd("/d/bad\xff.pdf");
  AnsweringHost host({odd, "/d/good.pdf"});
  std::optional<std::string> text;
  // pick_file_path hands the path over as text, with the byte 0xFF replaced by the UTF-8
  // replacement character.
  pick_file_path(host, OpenFileDialog{}, [&](PickedFilePath picked) { text = picked.path; });
  EXPECT_EQ(text, "/d/bad\xEF\xBF\xBD.pdf");
  std::optional<std::filesystem::path> path;
  pick_file(host, OpenFileDialog{}, [&](PickedPath picked) { path = picked.path; });
  // pick_file hands over the path itself, raw bytes intact.
  EXPECT_EQ(path, odd);
  std::optional<std::vector<std::string>> texts;
  pick_file_paths(host, OpenFilesDialog{}, [&](PickedFilePaths picked) { texts = picked.paths; });
  // The list form replaces bad bytes in each entry and keeps the dialog's order.
  EXPECT_EQ(texts, (std::vector<std::string>{"/d/bad\xEF\xBF\xBD.pdf", "/d/good.pdf"}));
}

}  // namespace
}  // namespace brelto::platform
