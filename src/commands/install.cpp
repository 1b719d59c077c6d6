/*
 * Works out what the main button does and carries out the nightly download. Both button commands
 * run one shared body, which copies the fields it needs out of the store under the lock, lets go
 * of it, and then asks for the release. The download starts the same way, streams the asset into a
 * ".part" file, checks its digest if there is one, renames it into place and unpacks a ZIP. It
 * locks the store a second time at the end to record the result, so neither network traffic nor
 * unpacking happens under the lock.
 */
#include "commands/install.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "archive/extract.hpp"
#include "common/progress.hpp"
#include "common/text.hpp"
#include "game/release.hpp"
#include "net/sha256.hpp"
#include "platform/file.hpp"
#include "platform/os_error.hpp"
#include "platform/path_text.hpp"

namespace orvane::commands {
namespace fs = std::filesystem;

namespace {

// Also the answer when an asset was picked but its name is not a plain file name.
constexpr const char* kNoAsset = "no downloadable asset found in nightly release";

std::string error_text(const std::error_code& ec) { return platform::os_error_text(ec.value()); }

// Reads the text as UTF-8. The char8_t string matters on Windows, where a path built from a plain
// std::string would be read in the process's narrow code page and names outside ASCII could come
// out wrong.
fs::path path_from_text(std::string_view text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// The 64 lower-case hex digits of a "sha256:<hex>" digest; none for any
// other form, which cannot be checked.
std::optional<std::string> sha256_of(const std::optional<std::string>& digest) {
    // The size test comes first, so both substr calls stay in range: 7 characters of prefix and 64
    // digits, 71 in total. The prefix matches in any letter case.
    if (!digest || digest->size() != 7 + 64 || !text::iequals_ascii(std::string_view(*digest).substr(0, 7), "sha256:"))
        return std::nullopt;
    // Lower-cased because the digest is later compared as text, so "SHA256:AB..." has to give
    // "ab...".
    std::string hex = text::ascii_lower(std::string_view(*digest).substr(7));
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return hex;
}

// The download file while it streams: every chunk written to "<name>.part"
// as it comes, the file renamed over its name once it is complete, and
// whatever is at "<name>.part" removed when it never is.
class PartFile {
public:
    ~PartFile() {
        // The OutputFile goes before the removal, since Windows may refuse to delete a file that
        // is still open.
        file_.reset();
        // The path is empty when create was never called, for instance when the request got no
        // answer; then there is nothing to remove. A removal error is dropped, as a destructor has
        // no way to report it.
        if (!path_.empty() && !committed_) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }

    Status create(const fs::path& path) {
        // Set before the file is opened, so the destructor also clears the path after a failed
        // create.
        path_ = path;
        auto file = platform::OutputFile::create(path);
        if (!file) return std::move(file).take_error();
        file_ = std::move(*file);
        return {};
    }

    // Needs a create that succeeded: file_ is empty until then, and dereferencing it would be
    // undefined.
    Status write(std::string_view bytes) { return file_->write(bytes); }

    // Flushes to disk and renames the file over `target`.
    Status commit(const fs::path& target) {
        if (auto st = file_->commit(target); !st) return st;
        // Set only after the rename worked. After a failed commit it stays false and the
        // destructor removes the partial file.
        committed_ = true;
        return {};
    }

private:
    fs::path path_;
    std::optional<platform::OutputFile> file_;
    bool committed_ = false;
};

}  // namespace



namespace {

// The release request's failure, worded for the user.
std::string release_failure_text(const game::ReleaseFailure& failure) {
    switch (failure.kind) {
    case game::ReleaseFailure::Kind::send:
        return "failed to fetch release metadata: " + failure.description;
    case game::ReleaseFailure::Kind::status:
        return "release endpoint returned error: " + failure.description;
    // Leaves the switch for the return below it, which gives the function a value on every path.
    case game::ReleaseFailure::Kind::parse:
        break;
    }
    return "failed to parse release metadata: " + failure.description;
}

// What a failed release request means to the caller: carry on as if there were no release, or fail
// the call.
enum class WithoutRelease { answer, fail };

// The body of both commands: what the main button does, and whether a newer
// build is published. A release that cannot be fetched or read counts as
// none, or fails the call with the request's text.
Result<PrimaryActionState> primary_action_state(store::AppStore& store, const net::ClientOptions& http,
                                                WithoutRelease without_release) {
    // Copies rather than references, because they are used after the guard is gone and another
    // thread may change the store meanwhile.
    std::string release_api_url;
    std::optional<std::string> installed_version, installed_file_path, installed_marker;
    bool is_playing = false;
    {
        auto guard = store.lock();
        if (!guard) return fail(store::AppStore::lock_error(guard.error()));
        const AppData& data = guard->data();
        release_api_url = data.settings.release_api_url;
        installed_version = data.launcher.installed_version;
        installed_file_path = data.launcher.installed_file_path;
        installed_marker = data.launcher.installed_build_marker;
        is_playing = data.launcher.is_playing;
    }

    bool installed = false;
    if (installed_file_path) {
        std::error_code ec;
        // The path may be a single file or the folder of an unpacked ZIP, and either counts. A
        // path that cannot be examined counts as not installed.
        installed = fs::exists(path_from_text(*installed_file_path), ec) && !ec;
    }

    std::optional<std::string> latest_marker, latest_version;
    net::Client client(http);
    const game::ReleaseAnswer answer = game::request_release(client, release_api_url);
    if (const auto& release = answer.release) {
        // The same two functions make the marker that the download stores. If the two places ever
        // built it differently, an up-to-date installation would be shown as outdated.
        latest_marker = game::build_install_marker(*release, game::pick_release_asset(*release));
        latest_version = release->tag_name;
    } else if (answer.failure && without_release == WithoutRelease::fail) {
        return fail(release_failure_text(*answer.failure));
    }

    bool update_available = false;
    if (installed) {
        // Markers decide whenever both are known; the versions are compared only when one is
        // missing. With the tag "nightly" on both sides but different markers, an update is
        // reported. Without a release both latest values are empty and the answer stays false.
        if (installed_marker && latest_marker) update_available = *installed_marker != *latest_marker;
        else if (installed_version && latest_version) update_available = *installed_version != *latest_version;
    }

    auto [action, label] = game::primary_action_for(installed, update_available);
    // A running game overrides "download" and "update", but installed and update_available keep
    // their values, so "play" can be returned together with an available update.
    if (is_playing) {
        action = "play";
        label = "playing";
    }
    return PrimaryActionState{action, label, installed, update_available, installed_version, latest_version};
}

}  // namespace

Result<PrimaryActionState> get_primary_action_state(const Env& env) {
    return primary_action_state(*env.store, env.http, WithoutRelease::answer);
}

Result<PrimaryActionState> check_for_updates(const Env& env) {
    return primary_action_state(*env.store, env.http, WithoutRelease::fail);
}

std::string extract_folder_for_asset(std::string_view name) {
    if (text::icontains_ascii(name, "zkewindows64")) return "ZKEWindows64";
    // The last component, separators of either kind, "." components ignored.
    std::string_view last;
    std::size_t start = 0;
    // The bound is inclusive so that a trailing separator yields one empty part, which is skipped.
    // For "a/b" the parts are "a" (0 to 1) and "b" (2 to 3); start then becomes 4, past the size
    // of 3, and the loop ends.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") last = part;
        start = end + 1;
    }
    if (last.empty() || last == "..") return "nightly";
    // Drops only the last ending: "build.tar.gz" gives "build.tar". A name without a dot, or with
    // its only dot in front, such as ".zip", is kept whole.
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(last);
    return std::string(last.substr(0, dot));
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 4 keeps the NUL in the set; built from the bare literal, the view would
    // stop before it. The colon is there because on Windows it can introduce a drive or an
    // alternate stream.
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// The store is changed in the last block alone, so a return before it leaves the recorded
// installation as it was, even if files on disk have already been replaced.
Result<NightlyDownloadResult> download_nightly_release(const Env& env) {
    store::AppStore& store = *env.store;
    // Every stage goes to the page as "download-progress".
    const auto progress = [&env](std::string stage, std::uint64_t downloaded, std::optional<std::uint64_t> total,
                                 std::string message) {
        events::send(env.events, events::download_progress(std::move(stage), downloaded, total, std::move(message)));
    };
    std::string install_path, release_api_url;
    {
        auto guard = store.lock();
        if (!guard) return fail(store::AppStore::lock_error(guard.error()));
        install_path = guard->data().settings.install_path;
        release_api_url = guard->data().settings.release_api_url;
    }

    net::Client client(env.http);

    const fs::path install_dir = path_from_text(install_path);
    {
        std::error_code ec;
        // A folder that already exists is no error, so repeated downloads pass.
        fs::create_directories(install_dir, ec);
        if (ec) return fail("failed to create install path '" + install_path + "': " + error_text(ec));
    }
    const std::string install_text = platform::path_text(install_dir);
    progress("prepare", 0, std::nullopt, "Install path ready: " + install_text);

    auto answer = game::request_release(client, release_api_url);
    if (answer.failure) return fail(release_failure_text(*answer.failure));
    // Relies on an answer without a failure holding a release. The reference, and the asset
    // pointer below, point into `answer`, which must live as long as they are used.
    const game::GithubRelease& release = *answer.release;

    const game::GithubReleaseAsset* asset = game::pick_release_asset(release);
    // The name is joined to the install folder next, so one with a separator or a drive could
    // point elsewhere. The null test has to come first.
    if (!asset || !is_plain_file_name(asset->name)) return fail(kNoAsset);
    const fs::path file_path = install_dir / path_from_text(asset->name);
    const std::string file_text = platform::path_text(file_path);
    const std::string marker = game::build_install_marker(release, asset);

    progress("start", 0, std::nullopt, "Downloading asset " + asset->name);

    const std::optional<std::string> expected_sha256 = sha256_of(asset->digest);
    net::Sha256 hasher;
    // Lives until the function returns, so any return before the commit also deletes the ".part"
    // file.
    PartFile part;
    std::optional<std::uint64_t> total;
    std::uint64_t downloaded = 0;
    const std::string downloading_message = "Downloading " + asset->name + "...";
    // Every piece is written as it arrives; the page hears of them a chunk at a time.
    ProgressPacer pacer(env.now);

    net::StreamHandlers handlers;
    // The file is created when the response head arrives, so a request that gets no answer leaves
    // none behind.
    handlers.on_head = [&](const net::ResponseHead& head) -> Status {
        fs::path part_path = file_path;
        // Appends to the name itself: "build.zip" becomes "build.zip.part". With /= it would
        // become a path inside a folder called "build.zip".
        part_path += ".part";
        if (auto st = part.create(part_path); !st)
            return fail("failed to create nightly file '" + file_text + "': " + st.error());
        total = head.content_length;
        return {};
    };
    handlers.on_chunk = [&](std::string_view chunk) -> Status {
        if (auto st = part.write(chunk); !st)
            return fail("failed to write nightly file '" + file_text + "': " + st.error());
        // Hashes the bytes in the order they are written, which saves reading the file back for
        // the check.
        if (expected_sha256) hasher.update(chunk);
        downloaded += chunk.size();
        if (pacer.piece()) progress("downloading", downloaded, total, downloading_message);
        return {};
    };
    auto outcome = client.stream(asset->browser_download_url, {{"User-Agent", game::kUserAgent}}, handlers);
    // The end of the body, or its failure, closes the last chunk.
    if (pacer.end()) progress("downloading", downloaded, total, downloading_message);
    switch (outcome.kind) {
    case net::Outcome::Kind::ok:
        break;
    case net::Outcome::Kind::send_failed:
        return fail("failed to download nightly asset: " + outcome.message);
    case net::Outcome::Kind::status_failed:
        return fail("asset download returned error: " + outcome.message);
    case net::Outcome::Kind::body_failed:
        return fail("failed while streaming nightly asset: " + outcome.message);
    case net::Outcome::Kind::handler_failed:
        // Passed on without a prefix, since the handlers above have already worded their failures.
        return fail(outcome.message);
    }

    // Checked before the commit, so a mismatch leaves an earlier file under the final name
    // untouched. Without a usable digest the check is skipped.
    if (expected_sha256) {
        std::string actual = hasher.hex_digest();
        if (actual != *expected_sha256)
            return fail("failed to verify nightly file '" + file_text + "': sha256 digest mismatch (expected " +
                        *expected_sha256 + ", got " + actual + ")");
    }
    if (auto st = part.commit(file_path); !st)
        return fail("failed to write nightly file '" + file_text + "': " + st.error());

    std::string status = "Nightly " + release.tag_name + " downloaded to " + file_text;
    std::string result_path = file_text;

    if (text::iends_with_ascii(asset->name, ".zip")) {
        const fs::path build_dir = install_dir / path_from_text(extract_folder_for_asset(asset->name));
        const std::string build_text = platform::path_text(build_dir);
        progress("extracting", 0, std::nullopt, "Extracting " + asset->name + "...");
        auto extracted = archive::extract_nightly_zip(file_path, build_dir, [&](const archive::ExtractProgress& p) {
            // Here the two numbers are the unpacking's own position and count, not the bytes
            // downloaded.
            progress("extracting", p.position, p.count, p.message);
        });
        if (!extracted) return fail(extracted.error());
        std::error_code ec;
        fs::remove(file_path, ec);
        // At this point the build is already unpacked, but the installation is not recorded when
        // the ZIP cannot be removed.
        if (ec) return fail("failed to remove zip '" + file_text + "': " + error_text(ec));
        result_path = build_text;
        status = "Nightly " + release.tag_name + " downloaded, extracted and cleaned in " + build_text;
    }

    {
        auto guard = store.lock();
        if (!guard) return fail(store::AppStore::lock_error(guard.error()));
        LauncherState& launcher = guard->data().launcher;
        launcher.status = status;
        launcher.installed_version = release.tag_name;
        launcher.installed_file_path = result_path;
        launcher.installed_build_marker = marker;
        // If saving fails, the new values remain in memory although the call reports an error.
        if (auto st = store::save_app_data(env.data_dir, guard->data()); !st) return fail(st.error());
    }

    // Sent after the lock is released. When the server gave no length, the byte count serves as
    // the total: 500 bytes are reported as 500 of 500.
    progress("completed", downloaded, total ? *total : downloaded, status);
    return NightlyDownloadResult{true, release.tag_name, result_path, status};
}

}  // namespace orvane::commands
