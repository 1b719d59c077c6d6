/*
 * Checks how the launcher data is read and how a patch changes its settings, mostly over a store
 * created in a fresh temporary folder. SetUp loads the store and fills env_, which the fixture
 * tests pass to the commands. They read the state back through get_bootstrap_data and compare it
 * with the saved JSON text, so memory and disk are checked against each other.
 */
#include "commands/settings.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "store/data_file.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
#include "support/poisoned_store.hpp"

using namespace orvane;
using namespace orvane::commands;

namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = test::fake_app(dir_.path());
        // The handle must exist first, as it supplies the data folder. A name before :: is looked
        // up among namespaces and types only, so store::AppStore below still works beside this
        // local variable.
        auto store = store::load_or_init_app_data(app_->data_dir());
        ASSERT_TRUE(store);
        env_.store = std::shared_ptr<store::AppStore>(std::move(*store));
        env_.data_dir = app_->data_dir();
    }

    AppData data() {
        auto snapshot = get_bootstrap_data(env_);
        EXPECT_TRUE(snapshot);
        return snapshot->data;
    }

    std::string file_text() { return test::read_file(dir_.path() / "launcher_data.json"); }

    test::TempDir dir_;
    std::shared_ptr<app::AppHandle> app_;
    Env env_;
};

}  // namespace

TEST(NormalizeWorldExportPaths, TrimsAndDropsEmpty) {
    using V = std::vector<std::string>;
    // Of five entries, two are blank once trimmed and drop out. The two that become "D:/Backups"
    // both stay, since duplicates are not removed here.
    EXPECT_EQ(normalize_world_export_paths(V{"  D:/Backups  ", "", "   ", "D:/Backups", "\u3000E:/x/\t"}),
              (V{"D:/Backups", "D:/Backups", "E:/x/"}));
    EXPECT_EQ(normalize_world_export_paths(V{}), V{});
    EXPECT_EQ(normalize_world_export_paths(V{"a b", "A B"}), (V{"a b", "A B"}));
}

TEST_F(Settings, NewFileGivesTheDefaults) {
    const AppData d = data();
    ASSERT_EQ(d.profiles.size(), 1u);
    EXPECT_EQ(d.profiles[0].id, "p-1");
    EXPECT_EQ(d.launcher.active_profile_id, "p-1");
    EXPECT_EQ(d.launcher.status, "Ready to launch");
    EXPECT_EQ(d.news.size(), 2u);
}

TEST_F(Settings, PatchChangesOnlyItsFieldsAndSaves) {
    const AppData before = data();
    SettingsPatch patch;
    // Fields left unset in a patch mean "keep the current value", so the expected data differs
    // from the former in this one field.
    patch.auto_update = false;
    ASSERT_TRUE(update_settings(env_, patch));
    AppData expected = before;
    expected.settings.auto_update = false;
    EXPECT_EQ(data(), expected);
    EXPECT_EQ(file_text(), app_data_to_json(expected, json::Style::Indented));

    SettingsPatch paths;
    paths.install_path = "";
    paths.release_api_url = "not a url";
    // The list is normalized on the way in, from four entries to two. The two texts above are
    // stored as given, even when empty or not a URL.
    paths.world_export_paths = std::vector<std::string>{" D:/w ", "", "  ", "D:/w"};
    ASSERT_TRUE(update_settings(env_, paths));
    EXPECT_EQ(data().settings.install_path, "");
    EXPECT_EQ(data().settings.release_api_url, "not a url");
    EXPECT_EQ(data().settings.world_export_paths, (std::vector<std::string>{"D:/w", "D:/w"}));

    // Absent leaves the list; an empty list clears it.
    ASSERT_TRUE(update_settings(env_, SettingsPatch{}));
    EXPECT_EQ(data().settings.world_export_paths.size(), 2u);
    SettingsPatch clear;
    clear.world_export_paths = std::vector<std::string>{};
    ASSERT_TRUE(update_settings(env_, clear));
    EXPECT_TRUE(data().settings.world_export_paths.empty());
    EXPECT_EQ(file_text(), app_data_to_json(data(), json::Style::Indented));
}

TEST_F(Settings, EmptyPatchStillSaves) {
    // Once the file is removed, only a save can bring it back, so a patch without changes must
    // still write.
    std::filesystem::remove(dir_.path() / "launcher_data.json");
    ASSERT_TRUE(update_settings(env_, SettingsPatch{}));
    EXPECT_EQ(file_text(), app_data_to_json(data(), json::Style::Indented));
}

TEST_F(Settings, NewInstallPathKeepsTheInstalledGame) {
    {
        // The inner block releases the lock before update_settings needs it.
        auto guard = env_.store->lock();
        guard->data().launcher.installed_file_path = "C:/old/ZKEWindows64";
    }
    SettingsPatch patch;
    patch.install_path = "D:/new";
    ASSERT_TRUE(update_settings(env_, patch));
    EXPECT_EQ(data().launcher.installed_file_path, "C:/old/ZKEWindows64");
}

TEST_F(Settings, FailedSaveKeepsTheChangeInMemory) {
    // The data folder's place is taken by a file: the save cannot create it.
    test::TempDir other;
    const auto blocked = other.path() / "file";
    std::ofstream(blocked) << "x";
    // Replaced after SetUp, so loading succeeded and only the later save runs into the blocked
    // folder.
    env_.data_dir = [blocked]() -> Result<std::filesystem::path> { return blocked / "sub"; };
    SettingsPatch patch;
    patch.release_channel = "stable";
    auto saved = update_settings(env_, patch);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().rfind("failed to create data dir: ", 0), 0u) << saved.error();
    EXPECT_EQ(data().settings.release_channel, "stable");
}

TEST_F(Settings, PoisonedLockIsReported) {
    test::poison(*env_.store);
    auto snapshot = get_bootstrap_data(env_);
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(), test::kPoisonedStore);
    auto saved = update_settings(env_, SettingsPatch{});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), test::kPoisonedStore);
}
