/*
 * Sends the bridge the messages a page would send and compares the scripts it answers with, mostly
 * word for word. The fixture builds an app on a temporary folder and a recorder for the scripts;
 * send() passes one message in and takes out what was recorded since the last look. The bridge
 * checks the page's address, reads id and cmd, then answers through window.__orvaneBridge.resolve,
 * while events travel through emit. Dialog tests add a DialogRecorder as the host, so they can see
 * the options asked for and choose the answer.
 */
#include <gtest/gtest.h>

#include "app/bridge.hpp"
#include "app/dispatch.hpp"
#include "app/run.hpp"
#include "host/host.hpp"
#include "json/writer.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"

using namespace orvane;
using namespace orvane::app;

namespace {

namespace fs = std::filesystem;

using orvane::test::read_file;

// Fixture with a fresh data folder and app for each test. SetUp makes the app but not a working
// bridge: each test first assigns bridge_ again with app_ and the host it needs.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = test::fake_app(dir_.path(), scripts_);
        ASSERT_TRUE(setup_app(*app_));
    }

    std::vector<std::string> send(const std::string& text, std::string_view page = "orvane://localhost/index.html") {
        bridge_.on_message(page, text);
        // take() also empties the recorder, so a reply is seen once and does not leak into the
        // next check. It works right after on_message because the answers are given before that
        // call returns.
        return scripts_->take();
    }

    // Members are destroyed in reverse order, so the folder outlives the app that stores its data
    // there.
    test::TempDir dir_;
    std::shared_ptr<test::Scripts> scripts_ = std::make_shared<test::Scripts>();
    std::shared_ptr<AppHandle> app_;
    // A placeholder without an app, since app_ is still null when the members are built.
    Bridge bridge_{nullptr, nullptr, "main", &handle_invoke};
};

}  // namespace

TEST_F(BridgeTest, AnswersCommandsBuiltInsAndRefusals) {
    bridge_ = Bridge(app_, nullptr, "main", &handle_invoke);
    auto out = send(R"({"id": 1, "cmd": "get_bootstrap_data", "args": {}})");
    ASSERT_EQ(out.size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the long answer is left open.
    EXPECT_EQ(out[0].rfind("window.__orvaneBridge.resolve(1, true, {\"data\":{\"profiles\":[{\"id\":\"p-1\"", 0), 0u)
        << out[0];

    EXPECT_EQ(send(R"({"id": 2, "cmd": "Get_bootstrap_data", "args": {}})"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(2, false, \"Command Get_bootstrap_data not found\")"});
    EXPECT_EQ(send(R"({"id": 3, "cmd": "app.version"})"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(3, true, \"1.0.3\")"});
    EXPECT_EQ(send(R"({"id": 4, "cmd": "app.identifier"})"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(4, true, \"it.voxhollow.orvanelauncher\")"});
    EXPECT_EQ(send(R"({"id": 5, "cmd": "window.set_size", "args": {"width": 10}})"),
              std::vector<std::string>{
                  "window.__orvaneBridge.resolve(5, false, \"command window.set_size not allowed on window main\")"});
    EXPECT_EQ(send(R"({"id": 6, "cmd": "update_settings", "raw": "AAE="})"),
              std::vector<std::string>{
                  "window.__orvaneBridge.resolve(6, false, \"invalid args `patch` for command `update_settings`: command "
                  "update_settings expected a value for key patch but the IPC call used a bytes payload\")"});
    EXPECT_EQ(send(R"({"id": 7, "cmd": "update_settings", "args": {"patch": {"autoUpdate": false}}})"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(7, true, null)"});
}

TEST_F(BridgeTest, OtherPagesAndMalformedMessagesAreDropped) {
    bridge_ = Bridge(app_, nullptr, "main", &handle_invoke);
    const std::string call = R"({"id": 1, "cmd": "get_bootstrap_data", "args": {}})";
    for (std::string_view page : {"https://example.com/", "orvane://localhost.evil.com/", "orvane://localhostx/",
                                  "file:///index.html", "about:blank", ""}) {
        EXPECT_TRUE(send(call, page).empty()) << page;
    }
    // These come from the accepted page and fail by their content. An id must be a number above
    // zero; without one there is no call to answer.
    for (const char* text : {"not json", "[]", R"({"cmd": "app.name"})", R"({"id": 0, "cmd": "app.name"})",
                             R"({"id": -1, "cmd": "app.name"})", R"({"id": "1", "cmd": "app.name"})"}) {
        EXPECT_TRUE(send(text).empty()) << text;
    }
    // A window other than the granted one may call no built-in.
    Bridge other(app_, nullptr, "second", &handle_invoke);
    // The page is an accepted one, so the window's name is what counts here. With a readable id
    // the call gets a refusal instead of silence.
    other.on_message("orvane://localhost/", R"({"id": 9, "cmd": "app.name"})");
    EXPECT_EQ(scripts_->take(), std::vector<std::string>{
                                    "window.__orvaneBridge.resolve(9, false, \"command app.name not allowed on window second\")"});
}

TEST_F(BridgeTest, ArgumentsThatAreNotUtf8AreRefusedAndNothingIsStored) {
    bridge_ = Bridge(app_, nullptr, "main", &handle_invoke);
    const fs::path file = dir_.path() / store::kDataFileName;
    const std::string before = read_file(file);
    // Kept whole for the comparison after the loop, which has to use the same id 2 because the
    // answer repeats it.
    const auto bootstrap = send(R"({"id": 2, "cmd": "get_bootstrap_data", "args": {}})");
    // Each message holds one text in place of {}: raw bytes that are not
    // UTF-8, an encoded surrogate, an overlong form, a sequence cut short.
    struct Row { const char* command; const char* key; std::string message; };
    // key is the argument the error names, which is the top-level one even when the bad text sits
    // deeper: a faulty avatarPath is reported as input.
    const Row rows[] = {
        {"create_profile", "input", R"({"id": 1, "cmd": "create_profile", "args": {"input": {"name": "{}"}}})"},
        {"update_profile", "input",
         R"({"id": 1, "cmd": "update_profile", "args": {"input": {"profileId": "p-1", "name": "{}"}}})"},
        {"update_profile", "input",
         R"({"id": 1, "cmd": "update_profile", "args": {"input": {"profileId": "p-1", "name": "A", "avatarPath": "{}"}}})"},
        {"update_settings", "patch", R"({"id": 1, "cmd": "update_settings", "args": {"patch": {"installPath": "{}"}}})"},
        {"update_settings", "patch",
         R"({"id": 1, "cmd": "update_settings", "args": {"patch": {"worldExportPaths": ["D:/ok", "{}"]}}})"},
        {"set_status", "status", R"({"id": 1, "cmd": "set_status", "args": {"status": "{}"}})"},
        {"set_active_profile", "profileId", R"({"id": 1, "cmd": "set_active_profile", "args": {"profileId": "{}"}})"},
    };
    for (const std::string bad : {"\xFF\xFE", "\xED\xA0\x80", "Tob\xED\xBF\xBFrin", "\xC0\xAF", "caf\xC3"}) {
        for (const Row& row : rows) {
            // Searching for the braces together with the quote finds the placeholder inside a
            // string value. Only the two braces are replaced, so the closing quote stays.
            const std::size_t at = row.message.find("{}\"");
            const std::string text = row.message.substr(0, at) + bad + row.message.substr(at + 2);
            SCOPED_TRACE(text);
            // Columns count bytes from 1. In the set_status row 51 bytes precede the text, so the
            // two bytes FF FE give 51 + 2 + 1 = 54.
            const std::size_t column = at + bad.size() + 1;  // just behind the closing quote
            const std::string error = std::string("invalid args `") + row.key + "` for command `" + row.command +
                                      "`: invalid unicode code point at line 1 column " + std::to_string(column);
            EXPECT_EQ(send(text), std::vector<std::string>{"window.__orvaneBridge.resolve(1, false, \"" + error + "\")"});
            // Compared after every message, so a write by any single command shows up at its own
            // row.
            EXPECT_EQ(read_file(file), before);
        }
    }
    // Nothing changed in memory either, and the next start-up reads the file.
    EXPECT_EQ(send(R"({"id": 2, "cmd": "get_bootstrap_data", "args": {}})"), bootstrap);
    EXPECT_TRUE(setup_app(*test::fake_app(dir_.path())));

    // Valid text of any script is taken and stored; the file still loads.
    EXPECT_EQ(send("{\"id\": 3, \"cmd\": \"set_status\", \"args\": {\"status\": \"caf\xC3\xA9 \xF0\x9F\x8E\xAE\"}}"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(3, true, null)"});
    auto reloaded = store::load_or_init_app_data(app_->data_dir());
    ASSERT_TRUE(reloaded) << reloaded.error();
    EXPECT_EQ((*reloaded)->lock()->data().launcher.status, "caf\xC3\xA9 \xF0\x9F\x8E\xAE");
}

TEST_F(BridgeTest, ArgumentsThatCannotBeReadAreAnsweredWhenTheCallIsKnown) {
    bridge_ = Bridge(app_, nullptr, "main", &handle_invoke);
    // The page's bridge module sends id and cmd first: the call is answered.
    EXPECT_EQ(send(R"({"id": 1, "cmd": "set_status", "args": {"status": "\ud800"}})"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(1, false, \"invalid args `status` for command "
                                       "`set_status`: unexpected end of hex escape at line 1 column 57\")"});
    // The message breaks off after 51 bytes, where the value of event should start.
    EXPECT_EQ(send(R"({"id": 2, "cmd": "event.listen", "args": {"event": )"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(2, false, \"invalid args `event` for command "
                                       "`event.listen`: EOF while parsing a value at line 1 column 51\")"});
    // A command that reads no argument runs, as with a bytes payload.
    auto out = send(R"({"id": 3, "cmd": "get_bootstrap_data", "args": [1 2]})");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("window.__orvaneBridge.resolve(3, true, {\"data\":", 0), 0u) << out[0];
    // Without a readable id before the arguments nothing can be answered.
    EXPECT_TRUE(send(R"({"args": {"status": "\ud800"}, "id": 4, "cmd": "set_status"})").empty());
    // Here id and cmd do come first, but the fault lies outside args, and the whole message is
    // dropped.
    EXPECT_TRUE(send(R"({"id": 5, "cmd": "set_status", "args": {}, "x": [})").empty());
}

TEST_F(BridgeTest, EventsReachThePageWhileItListens) {
    bridge_ = Bridge(app_, nullptr, "main", &handle_invoke);
    app_->emit("download-progress", R"({"stage":"prepare"})");
    EXPECT_TRUE(scripts_->take().empty());  // nobody listens yet

    // The reply's value 1 is the listener id that event.unlisten passes back below.
    EXPECT_EQ(send(R"({"id": 1, "cmd": "event.listen", "args": {"event": "download-progress"}})"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(1, true, 1)"});
    app_->event_sink()("download-progress", R"({"stage":"start"})");
    EXPECT_EQ(scripts_->take(),
              std::vector<std::string>{R"(window.__orvaneBridge.emit("download-progress", {"stage":"start"}))"});

    auto out = send(R"({"id": 2, "cmd": "event.emit", "args": {"event": "download-progress", "payload": [1]}})");
    // The event script comes before the reply to the call that caused it.
    EXPECT_EQ(out, (std::vector<std::string>{R"(window.__orvaneBridge.emit("download-progress", [1]))",
                                             "window.__orvaneBridge.resolve(2, true, null)"}));

    // send() also takes the reply off the recorder, so the empty check below speaks of the event
    // alone.
    send(R"({"id": 3, "cmd": "event.unlisten", "args": {"event": "download-progress", "id": 1}})");
    app_->emit("download-progress", "{}");
    EXPECT_TRUE(scripts_->take().empty());

    EXPECT_EQ(send(R"({"id": 4, "cmd": "event.listen", "args": {}})"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(4, false, \"invalid args `event` for command "
                                       "`event.listen`: command event.listen missing required key event\")"});
}

TEST(ConvertFileSrc, EncodesThePathWhole) {
    // Separators are escaped too ("\" to %5C, ":" to %3A, "/" to %2F), so the whole path is one
    // segment of the address.
    EXPECT_EQ(host::convert_file_src("C:\\Users\\a b\\p.png"),
              "orvane-file://localhost/C%3A%5CUsers%5Ca%20b%5Cp.png");
    EXPECT_EQ(host::convert_file_src("/home/x/é.png"), "orvane-file://localhost/%2Fhome%2Fx%2F%C3%A9.png");
}

namespace {

// Records the dialogs the bridge asks for and answers them at once.
class DialogRecorder : public host::Backend {
public:
    Status init() override { return {}; }
    Status create_window(const host::WindowOptions&, host::SchemeHandler, host::MessageHandler) override { return {}; }
    int run(std::function<void()>) override { return 0; }
    // Runs the task at once, so no event loop is needed.
    void post(std::function<void()> task) override { task(); }
    // Ignored: the replies are recorded through the app's scripts, not through this host.
    void eval_script(const std::string&) override {}
    void open_dialog(const host::OpenDialogOptions& options, host::OpenDialogDone done) override {
        opened.push_back(options);
        done(chosen);
    }
    void message_dialog(const host::MessageDialogOptions& options, host::MessageDialogDone done) override {
        seen.push_back(options);
        done(true);
    }
    std::vector<host::MessageDialogOptions> seen;
    std::vector<host::OpenDialogOptions> opened;
    std::optional<std::vector<std::string>> chosen;  // what the folder picker answers
};

// The script that fails call `id` with `text`.
std::string refused(int id, const std::string& text) {
    std::string out = "window.__orvaneBridge.resolve(" + std::to_string(id) + ", false, ";
    // Quoting through the JSON writer escapes quotes in the text, so string "1" is expected as
    // string \"1\".
    json::append_quoted(out, text);
    return out + ")";
}

}  // namespace

TEST_F(BridgeTest, ConfirmationDialogsTakeThePagesLook) {
    DialogRecorder dialogs;
    bridge_ = Bridge(app_, &dialogs, "main", &handle_invoke);
    EXPECT_EQ(send(R"({"id": 1, "cmd": "dialog.confirm", "args": {"message": "Remove?", "title": "Confirm Uninstall",
                     "kind": "warning", "okLabel": "Uninstall", "cancelLabel": "Cancel"}})"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(1, true, true)"});
    // The recorder answers true here as well, but dialog.message has no result and gives null.
    EXPECT_EQ(send(R"({"id": 2, "cmd": "dialog.message", "args": {"message": "Done"}})"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(2, true, null)"});
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[0].kind, host::MessageKind::confirm);
    EXPECT_EQ(dialogs.seen[0].severity, host::MessageSeverity::warning);
    EXPECT_EQ(dialogs.seen[0].title, "Confirm Uninstall");
    EXPECT_EQ(dialogs.seen[0].ok_label, "Uninstall");
    EXPECT_EQ(dialogs.seen[0].cancel_label, "Cancel");
    // Without kind the severity is info, and a missing okLabel stays empty.
    EXPECT_EQ(dialogs.seen[1].severity, host::MessageSeverity::info);
    EXPECT_TRUE(dialogs.seen[1].ok_label.empty());
}

TEST_F(BridgeTest, TheFolderPickerAnswersAPathAListOrNull) {
    DialogRecorder dialogs;
    bridge_ = Bridge(app_, &dialogs, "main", &handle_invoke);
    EXPECT_EQ(send(R"({"id": 1, "cmd": "dialog.open", "args": {"directory": true, "title": "Pick"}})"),
              std::vector<std::string>{"window.__orvaneBridge.resolve(1, true, null)"});
    dialogs.chosen = std::vector<std::string>{"/a \"b\"", "/c"};
    // The picker returns two paths, but without multiple the page gets the first alone, as a
    // string with its quotes escaped.
    EXPECT_EQ(send(R"({"id": 2, "cmd": "dialog.open", "args": {"defaultPath": "/home"}})"),
              std::vector<std::string>{R"(window.__orvaneBridge.resolve(2, true, "/a \"b\""))"});
    // directory given as null counts as left out, hence false below.
    EXPECT_EQ(send(R"({"id": 3, "cmd": "dialog.open", "args": {"multiple": true, "directory": null}})"),
              std::vector<std::string>{R"(window.__orvaneBridge.resolve(3, true, ["/a \"b\"","/c"]))"});
    ASSERT_EQ(dialogs.opened.size(), 3u);
    EXPECT_TRUE(dialogs.opened[0].directory);
    EXPECT_FALSE(dialogs.opened[0].multiple);
    EXPECT_EQ(dialogs.opened[0].title, "Pick");
    EXPECT_EQ(dialogs.opened[1].default_path, "/home");
    EXPECT_TRUE(dialogs.opened[2].multiple);
    EXPECT_FALSE(dialogs.opened[2].directory);
}

TEST_F(BridgeTest, BuiltInArgumentsAreRefusedWithTheirTexts) {
    DialogRecorder dialogs;
    struct Row {
        host::Backend* dialogs;
        const char* message;
        std::string text;
    };
    // All rows use id 1, so refused(1, ...) fits each. Where title and directory are both wrong,
    // the answer names title alone.
    const Row rows[] = {
        {&dialogs, R"({"id": 1, "cmd": "event.unlisten", "args": {"event": "x", "id": "1"}})",
         "invalid args `id` for command `event.unlisten`: invalid type: string \"1\", expected a listener id"},
        {&dialogs, R"({"id": 1, "cmd": "event.unlisten", "args": {"event": "x"}})",
         "invalid args `id` for command `event.unlisten`: command event.unlisten missing required key id"},
        {&dialogs, R"({"id": 1, "cmd": "event.emit", "raw": "AAE="})",
         "invalid args `event` for command `event.emit`: command event.emit expected a value for key event but the "
         "IPC call used a bytes payload"},
        {&dialogs, R"({"id": 1, "cmd": "dialog.open", "args": {"directory": "yes"}})",
         "invalid args `directory` for command `dialog.open`: invalid type: string \"yes\", expected a boolean"},
        {&dialogs, R"({"id": 1, "cmd": "dialog.open", "args": {"title": 5, "directory": "yes"}})",
         "invalid args `title` for command `dialog.open`: invalid type: integer `5`, expected a string"},
        {&dialogs, R"({"id": 1, "cmd": "dialog.ask", "args": {"title": "T"}})",
         "invalid args `message` for command `dialog.ask`: command dialog.ask missing required key message"},
        {&dialogs, R"({"id": 1, "cmd": "dialog.message", "args": {"message": "m", "okLabel": false}})",
         "invalid args `okLabel` for command `dialog.message`: invalid type: boolean `false`, expected a string"},
        // Without a dialog service nothing else is looked at.
        {nullptr, R"({"id": 1, "cmd": "dialog.confirm", "args": {"message": 5}})", "no dialog service"},
        {nullptr, R"({"id": 1, "cmd": "dialog.open", "raw": "AAE="})", "no dialog service"},
    };
    for (const Row& row : rows) {
        // The host is given when a bridge is built, so each row needs its own bridge.
        bridge_ = Bridge(app_, row.dialogs, "main", &handle_invoke);
        EXPECT_EQ(send(row.message), std::vector<std::string>{refused(1, row.text)}) << row.message;
    }
    // No refused call may have opened a dialog on the way.
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_TRUE(dialogs.opened.empty());
}
