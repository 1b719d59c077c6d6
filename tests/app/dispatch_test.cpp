/*
 * Sends calls through dispatch and checks which row of a command table is found, what reaches its
 * body and what text comes back. The fixture builds an Invoke around a shared Answer, the test
 * table's bodies note their arguments in one global record, and the test then compares both. That
 * record outlives a single call, so it has to be reset before runs are counted. The later tests
 * bring their own table for concurrent tasks, or look into the program's real tables for names,
 * kinds and the need for a store.
 */
#include <gtest/gtest.h>

#include <orvane/app_config.hpp>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "app/dispatch.hpp"
#include "commands/arguments.hpp"
#include "store/data_file.hpp"
#include "support/fake_app.hpp"

using namespace orvane;
using namespace orvane::app;
using test::Answer;
using test::make_call;

namespace {

// What a body saw, so that the tests can tell whether it ran.
struct Seen {
    // Counts the bodies that ran. It stays 0 when a call is refused while its arguments are read,
    // which is how a refusal is told from a failure inside a body.
    int runs = 0;
    std::string text;
    std::optional<std::string> optional;
    // The optional records stay empty until a body stores its input, so a test that expects a
    // value also fails when the body never ran.
    std::optional<CreateProfileInput> create;
    std::optional<UpdateProfileInput> update;
    std::optional<SettingsPatch> patch;
};
// Global because the bodies in the static table capture nothing and still need a place to write.
// The fixture clears it before each test, and loops that count runs per case clear it themselves.
Seen seen;

// Rows shaped like the program's commands, over recording bodies.
const std::vector<Command>& test_table() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid across tests. Each row gives a name, whether the store is needed, a body and readers
    // for its arguments.
    static const std::vector<Command> table = {
        synchronous("set_active_profile", uses_store,
                    [](const commands::Env&, std::string id) -> Status {
                        ++seen.runs;
                        seen.text = id;
                        return {};
                    },
                    arg::text("profileId")),
        synchronous("set_status", uses_store,
                    [](const commands::Env&, std::string status) -> Status {
                        ++seen.runs;
                        seen.text = status;
                        return {};
                    },
                    arg::text("status")),
        synchronous("export_worlds", uses_store,
                    [](const commands::Env&, std::optional<std::string> destination) -> Result<std::string> {
                        // The argument is kept as an optional, so a test can tell an absent path
                        // from an empty one.
                        ++seen.runs;
                        seen.optional = destination;
                        return std::string("exported");
                    },
                    arg::optional_text("destinationPath")),
        synchronous("create_profile", uses_store,
                    [](const commands::Env&, CreateProfileInput input) -> Status {
                        ++seen.runs;
                        seen.create = input;
                        return {};
                    },
                    arg::record<CreateProfileInput>("input")),
        synchronous("update_profile", uses_store,
                    [](const commands::Env&, UpdateProfileInput input) -> Status {
                        ++seen.runs;
                        seen.update = input;
                        return {};
                    },
                    arg::record<UpdateProfileInput>("input")),
        synchronous("update_settings", uses_store,
                    [](const commands::Env&, SettingsPatch patch) -> Status {
                        ++seen.runs;
                        seen.patch = patch;
                        return {};
                    },
                    arg::record<SettingsPatch>("patch")),
        synchronous("uninstall_game", uses_store,
                    [](const commands::Env&) -> Result<std::string> {
                        // Counts the run and then always fails. The text holds quotes and a colon
                        // but no argument wording, so a body's own error can be told from a
                        // refused argument.
                        ++seen.runs;
                        return fail("failed to remove install path 'x': gone");
                    }),
        synchronous("check_launcher_update", no_store,
                    [](const commands::Env& c) -> Result<bool> {
                        // Answers whether it was given no store, which turns the environment of a
                        // no_store command into something the test can read from the JSON.
                        ++seen.runs;
                        return c.store == nullptr;
                    }),
    };
    return table;
}

// Gives each test a temporary data folder, an application handle with a store registered in it,
// and a clean record. Tests that need a handle without a store build a second one themselves.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        seen = Seen{};
        // The handle only learns its data folder here. The store is loaded from that folder and
        // registered in the steps below.
        app_ = test::fake_app(dir_.path());
        auto store = store::load_or_init_app_data(app_->data_dir());
        // A fatal assertion, because the next line dereferences the result and must not be reached
        // when loading failed.
        ASSERT_TRUE(store);
        // Without this registration each uses_store row would be refused with the "state not
        // managed" text before its arguments are looked at.
        app_->manage(std::shared_ptr<store::AppStore>(std::move(*store)));
    }

    // Runs one command of the test table and returns a copy of its answer. The args are JSON text;
    // raw, when given, makes the call carry bytes. It relies on the rows being synchronous: the
    // answer is read as soon as dispatch returns, with no waiting.
    Answer call(const std::string& command, const std::string& args, std::optional<std::string> raw = {}) {
        auto answer = std::make_shared<Answer>();
        Invoke invoke = make_call(app_, command, args, answer);
        invoke.raw = std::move(raw);
        // The return value says whether a row with this name was found, not whether the command
        // succeeded. A refused argument therefore still gives true here, and the refusal is found
        // in the answer.
        EXPECT_TRUE(dispatch(test_table(), std::move(invoke))) << command;
        EXPECT_TRUE(answer->answered) << command;
        return *answer;
    }

    // Declared before the handle, so it is destroyed after it: the folder is still there while the
    // fixture lets go of the handle and the store registered with it.
    test::TempDir dir_;
    std::shared_ptr<AppHandle> app_;
};

// Turns a text into the JSON string expected in an answer. It escapes quotes and backslashes only,
// so "Ann" inside a message becomes \"Ann\". Control characters would pass unchanged, so expected
// texts must not contain them.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Each case sends one argument of the wrong shape and compares the whole error text, since the
// page receives exactly that string. The body must not run.
TEST_F(Dispatch, RefusedArgumentsAnswerTheirTextAndSkipTheBody) {
    struct Case {
        const char* command;
        const char* args;
        std::string text;
    };
    // The cases cover three stages. First the key is looked up in the top-level object: another
    // letter case, an array or null in its place all count as a missing key. Then the type of the
    // value is checked. Last come the fields of a record, which may also be sent as an array in
    // field order, so ["Ann"] fails for having 1 element of 2, while 3 elements fail with a
    // different text.
    const Case cases[] = {
        {"set_active_profile", R"({"profileId": 7})",
         "invalid args `profileId` for command `set_active_profile`: invalid type: integer `7`, expected a string"},
        {"set_active_profile", R"({"profileId": -7})",
         "invalid args `profileId` for command `set_active_profile`: invalid type: integer `-7`, expected a string"},
        {"set_active_profile", R"({"profileId": 1.5})",
         "invalid args `profileId` for command `set_active_profile`: invalid type: floating point `1.5`, expected a string"},
        {"set_active_profile", R"({"profileId": true})",
         "invalid args `profileId` for command `set_active_profile`: invalid type: boolean `true`, expected a string"},
        {"set_active_profile", R"({"profileId": ["p-1"]})",
         "invalid args `profileId` for command `set_active_profile`: invalid type: sequence, expected a string"},
        {"set_active_profile", R"({"profileId": {}})",
         "invalid args `profileId` for command `set_active_profile`: invalid type: map, expected a string"},
        {"set_active_profile", R"({"ProfileId": "p-1"})",
         "invalid args `profileId` for command `set_active_profile`: command set_active_profile missing required key profileId"},
        {"set_active_profile", R"(["p-1"])",
         "invalid args `profileId` for command `set_active_profile`: command set_active_profile missing required key profileId"},
        {"set_status", R"({"status": null})",
         "invalid args `status` for command `set_status`: invalid type: null, expected a string"},
        {"export_worlds", R"({"destinationPath": 5})",
         "invalid args `destinationPath` for command `export_worlds`: invalid type: integer `5`, expected a string"},
        {"create_profile", "{}",
         "invalid args `input` for command `create_profile`: command create_profile missing required key input"},
        {"create_profile", "null",
         "invalid args `input` for command `create_profile`: command create_profile missing required key input"},
        {"create_profile", R"({"input": {"avatarPath": "a.png"}})",
         "invalid args `input` for command `create_profile`: missing field `name`"},
        {"create_profile", R"({"input": ["Ann"]})",
         "invalid args `input` for command `create_profile`: invalid length 1, expected struct CreateProfileInput with 2 elements"},
        {"create_profile", R"({"input": ["Ann", null, 1]})",
         "invalid args `input` for command `create_profile`: invalid length 3, expected fewer elements in array"},
        {"create_profile", R"({"input": "Ann"})",
         "invalid args `input` for command `create_profile`: invalid type: string \"Ann\", expected struct CreateProfileInput"},
        {"create_profile", R"({"input": null})",
         "invalid args `input` for command `create_profile`: invalid type: null, expected struct CreateProfileInput"},
        {"update_profile", R"({"input": {"name": 5}})",
         "invalid args `input` for command `update_profile`: invalid type: integer `5`, expected a string"},
        {"update_profile", R"({"input": {"avatarPath": null}})",
         "invalid args `input` for command `update_profile`: missing field `profileId`"},
        {"update_profile", R"({"input": []})",
         "invalid args `input` for command `update_profile`: invalid length 0, expected struct UpdateProfileInput with 3 elements"},
        {"update_settings", R"({"patch": {"worldExportPaths": "C:/w"}})",
         "invalid args `patch` for command `update_settings`: invalid type: string \"C:/w\", expected a sequence"},
        {"update_settings", R"({"patch": {"worldExportPaths": ["a", 1]}})",
         "invalid args `patch` for command `update_settings`: invalid type: integer `1`, expected a string"},
        {"update_settings", R"({"patch": {"autoUpdate": "yes"}})",
         "invalid args `patch` for command `update_settings`: invalid type: string \"yes\", expected a boolean"},
        {"update_settings", R"({"patch": 5})",
         "invalid args `patch` for command `update_settings`: invalid type: integer `5`, expected struct SettingsPatch"},
        {"update_settings", R"({"patch": [true]})",
         "invalid args `patch` for command `update_settings`: invalid length 1, expected struct SettingsPatch with 7 elements"},
    };
    for (const Case& c : cases) {
        // Cleared per case, so that a body run by mistake is counted against the case that caused
        // it and not against the later ones.
        seen = Seen{};
        const Answer answer = call(c.command, c.args);
        EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
        // An error travels as a JSON string, so the expected text is quoted and escaped before it
        // is compared.
        EXPECT_EQ(answer.json, quoted(c.text)) << c.command << " " << c.args;
        EXPECT_EQ(seen.runs, 0) << c.command << " " << c.args;
    }
}

// The counterpart of the refusals: each call here is accepted, and the record shows the value as
// the body received it. The record is not cleared between calls, so the run count at the end
// covers the whole test.
TEST_F(Dispatch, AcceptedArgumentsReachTheBody) {
    // For an optional argument a missing key is no error. It arrives as nullopt, just as an
    // explicit null does in the next call.
    EXPECT_EQ(call("export_worlds", "{}").json, "\"exported\"");
    EXPECT_EQ(seen.optional, std::nullopt);
    call("export_worlds", R"({"destinationPath": null})");
    EXPECT_EQ(seen.optional, std::nullopt);
    call("export_worlds", R"({"destinationPath": " D:/backup "})");
    EXPECT_EQ(seen.optional, " D:/backup ");  // taken as it is

    // A record sent as an array fills its fields by position, here name and then avatar path. A
    // body that returns a plain Status answers with the JSON text null.
    EXPECT_EQ(call("create_profile", R"({"input": ["Ann", null]})").json, "null");
    EXPECT_EQ(seen.create, (CreateProfileInput{"Ann", std::nullopt}));
    // An unknown field is skipped, and an empty name is passed on: reading the arguments checks
    // shapes, not whether a value makes sense.
    call("create_profile", R"({"input": {"name": "", "avatarPath": "data:x", "extra": [1]}})");
    EXPECT_EQ(seen.create, (CreateProfileInput{"", "data:x"}));

    // Fields of an object are matched by key, so their order in the JSON does not matter. The
    // absent avatar path becomes nullopt.
    call("update_profile", R"({"input": {"name": "B", "profileId": "p-2"}})");
    EXPECT_EQ(seen.update, (UpdateProfileInput{"p-2", "B", std::nullopt}));

    const Answer patched = call("update_settings", R"({"patch": {"autoUpdate": false, "theme": "dark"}})");
    EXPECT_TRUE(patched.ok);
    // Comparing with a whole patch also proves that the unknown "theme" key set nothing else.
    SettingsPatch only_auto_update;
    only_auto_update.auto_update = false;
    EXPECT_EQ(seen.patch, only_auto_update);
    call("update_settings", R"({"patch": {}})");
    EXPECT_EQ(seen.patch, SettingsPatch{});
    // In a patch, null means the same as an absent field: both leave it unset, so null can't be
    // used to ask for a value to be cleared.
    call("update_settings", R"({"patch": {"installPath": null, "worldExportPaths": null}})");
    EXPECT_EQ(seen.patch, SettingsPatch{});
    // Three calls of export_worlds, two of create_profile, one of update_profile and three of
    // update_settings make 9, so each call ran its body once.
    EXPECT_EQ(seen.runs, 9);
}

// A call that carries bytes has no JSON object to look keys up in, so a command fails as soon as
// it asks for a key. A command without arguments never asks and runs as usual.
TEST_F(Dispatch, RawBytesFailEveryJsonKeyButNotCommandsWithout) {
    const Answer a = call("set_status", "{}", std::string("\x01\x02", 2));
    EXPECT_EQ(a.json, quoted("invalid args `status` for command `set_status`: command set_status expected a value "
                             "for key status but the IPC call used a bytes payload"));
    // An optional argument is refused too. With a JSON payload the missing key would give nullopt,
    // but a bytes payload is an error in itself.
    const Answer b = call("export_worlds", "{}", std::string("x"));
    EXPECT_EQ(b.json, quoted("invalid args `destinationPath` for command `export_worlds`: command export_worlds "
                             "expected a value for key destinationPath but the IPC call used a bytes payload"));
    EXPECT_EQ(seen.runs, 0);
    const Answer c = call("uninstall_game", "{}", std::string("x"));
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(c.json, quoted("failed to remove install path 'x': gone"));  // the body's own failure
    EXPECT_FALSE(c.ok);
}

// The names differ from real ones by letter case, a trailing space or newline, a cut or an added
// letter, so a search that trims, ignores case or matches prefixes would be caught.
TEST_F(Dispatch, NamesMatchExactly) {
    for (const char* name : {"Set_status", "set_status ", "set_", "list", "", "set_statuss", "uninstall_game\n"}) {
        auto answer = std::make_shared<Answer>();
        EXPECT_FALSE(dispatch(test_table(), make_call(app_, name, "{}", answer))) << name;
        // An unknown name must leave the call unanswered: dispatch only returns false, and the
        // caller decides what to reply.
        EXPECT_FALSE(answer->answered);
    }
    // The same rule for handle_invoke, which is given no table by the test and has to refuse the
    // name on its own.
    auto answer = std::make_shared<Answer>();
    EXPECT_FALSE(handle_invoke(make_call(app_, "list", "{}", answer)));
}

// The call has two faults, no registered store and no status key, and the answer must name the
// store. That fixes the order of the checks.
TEST_F(Dispatch, MissingStoreIsReportedBeforeTheArguments) {
    // A second handle on the same folder. The store was registered with the fixture's handle only,
    // so this one has none.
    auto bare = test::fake_app(dir_.path());
    auto answer = std::make_shared<Answer>();
    ASSERT_TRUE(dispatch(test_table(), make_call(bare, "set_status", "{}", answer)));
    EXPECT_EQ(answer->json, quoted("state not managed for field `store` on command `set_status`: the state must be "
                                   "registered before this command is used"));
    answer = std::make_shared<Answer>();
    ASSERT_TRUE(dispatch(test_table(), make_call(bare, "check_launcher_update", "{}", answer)));
    EXPECT_EQ(answer->json, "true");  // needs no store, gets none
    // Only the second call reached a body. The first was refused, and SetUp had cleared the count.
    EXPECT_EQ(seen.runs, 1);
}

TEST(DispatchAsync, TasksRunSideBySideAndEachAnswersItsCall) {
    // Each body waits until both have started: only concurrent tasks finish.
    std::mutex mutex;
    std::condition_variable cv;
    int started = 0;
    const std::vector<Command> table = {
        asynchronous("get_primary_action_state", no_store, [&](const commands::Env&) -> Result<std::uint64_t> {
            std::unique_lock lock(mutex);
            // Counted under the lock, so the two bodies get the distinct numbers 1 and 2, which
            // later tell their answers apart.
            const auto mine = static_cast<std::uint64_t>(++started);
            cv.notify_all();
            // The body that counts to 2 finds the condition true and passes at once, while the
            // other is woken by the notify. Checking the count instead of waiting for a bare
            // signal means an early notify can't be lost.
            cv.wait(lock, [&] { return started == 2; });
            return mine;
        }),
    };
    test::TempDir dir;
    auto app = test::fake_app(dir.path());
    std::vector<std::shared_ptr<Answer>> answers;
    // A second lock for the answers, apart from the one the bodies wait on, as the responders run
    // on the tasks' threads while the test thread reads.
    std::mutex answered_mutex;
    std::condition_variable answered_cv;
    int answered = 0;
    for (int i = 0; i < 2; ++i) {
        // Built by hand instead of with make_call, whose responder writes without a lock and has
        // no way to wake a waiting test.
        Invoke call;
        call.command = "get_primary_action_state";
        call.app = app;
        auto answer = std::make_shared<Answer>();
        answers.push_back(answer);
        // The answer is captured by value because the loop variable is gone by the time the task
        // replies. The lock, the condition and the counter are captured by reference and outlive
        // both tasks' replies.
        call.responder = Responder([&, answer](bool ok, std::string json) {
            std::lock_guard lock(answered_mutex);
            answer->ok = ok;
            answer->json = std::move(json);
            ++answered;
            answered_cv.notify_all();
        });
        // Has to return while the body is still waiting. If the first task ran inside dispatch, it
        // would wait forever for a second one that is only started in the next round.
        EXPECT_TRUE(dispatch(table, std::move(call)));
    }
    std::unique_lock lock(answered_mutex);
    // The lock is held again when the wait ends, so the answers below are read after both
    // responders have finished writing them.
    answered_cv.wait(lock, [&] { return answered == 2; });
    EXPECT_TRUE(answers[0]->ok && answers[1]->ok);
    EXPECT_NE(answers[0]->json, answers[1]->json);  // "1" and "2", one each
}

// The first answer wins. A later reject is dropped without a send, so code that reports twice
// can't confuse the page with two replies for one call.
TEST(Responder, AnswersOnce) {
    int sends = 0;
    Responder r([&](bool, std::string) { ++sends; });
    r.resolve("1");
    r.reject("late");
    EXPECT_EQ(sends, 1);
    EXPECT_TRUE(r.answered());
}

// Equal sizes together with each of the distinct names being found mean that the table holds these
// commands and no others. A new command therefore has to be added here along with its kind.
TEST(CommandTable, HoldsTheNineteenCommandsWithTheirKinds) {
    struct Row {
        const char* name;
        Kind kind;
    };
    const Row rows[] = {
        {"get_bootstrap_data", Kind::sync},         {"list_profiles", Kind::sync},
        {"create_profile", Kind::sync},             {"update_profile", Kind::sync},
        {"set_active_profile", Kind::sync},         {"delete_profile", Kind::sync},
        {"update_settings", Kind::sync},            {"set_status", Kind::sync},
        {"list_news", Kind::sync},                  {"export_worlds", Kind::sync},
        {"launch_game_mock", Kind::sync},           {"terminate_game_instance", Kind::sync},
        {"uninstall_game", Kind::sync},             {"get_primary_action_state", Kind::async},
        {"check_for_updates", Kind::async},         {"download_nightly_release", Kind::async},
        {"refresh_news_mock", Kind::async},         {"check_launcher_update", Kind::async},
        {"install_launcher_update", Kind::async},
    };
    const auto& table = program_commands();
    ASSERT_EQ(table.size(), std::size(rows));
    for (const Row& row : rows) {
        const auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == row.name; });
        // Fatal, because the iterator is dereferenced right after it and must not be the end.
        ASSERT_NE(it, table.end()) << row.name;
        EXPECT_EQ(it->kind, row.kind) << row.name;
    }
}

TEST(CommandTable, HoldsTheGrantedBuiltInsBesideTheProgramsCommands) {
    const char* builtins[] = {"app.name",       "app.version",  "app.identifier", "event.listen",
                              "event.unlisten", "event.emit",   "dialog.open",    "dialog.confirm",
                              "dialog.ask",     "dialog.message"};
    const auto& table = command_table();
    ASSERT_EQ(builtin_commands().size(), std::size(builtins));
    // The combined table must be the two lists put together: a command dropped or added while
    // joining them changes the sum.
    ASSERT_EQ(table.size(), program_commands().size() + builtin_commands().size());
    for (const char* name : builtins) {
        const auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
        ASSERT_NE(it, table.end()) << name;
        EXPECT_EQ(it->kind, Kind::sync) << name;  // on the main thread, like the dialogs they open
    }
    // Every command the grant lets the page call is there.
    for (std::string_view granted : config::grant_commands) {
        EXPECT_NE(std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == granted; }),
                  table.end())
            << granted;
    }
}

TEST(CommandTable, EveryCommandButTheLauncherUpdatesNeedsTheStore) {
    // Without a registered store each of them is refused before its
    // arguments are read or its body runs.
    test::TempDir dir;
    // No store is registered with this handle, and none may be created as a side effect of the
    // calls.
    auto bare = test::fake_app(dir.path());
    for (const Command& command : program_commands()) {
        const std::string name(command.name);
        if (name == "check_launcher_update" || name == "install_launcher_update") continue;
        // The number is a wrong type for the commands that take a profileId. If arguments were
        // read first, those commands would answer with the type error instead.
        const Answer answer = test::call(bare, name, R"({"profileId": 7})");
        EXPECT_TRUE(answer.answered) << name;
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.json, quoted(state_not_managed("store", name))) << name;
    }
    // A refused command must leave no trace: an initialised store or other file in the data folder
    // would show up here.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
