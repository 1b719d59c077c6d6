#include "update/service.hpp"

#include <system_error>

#include "orvane/app_config.hpp"
#include "platform/file.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "update/manifest.hpp"

namespace orvane::update {
namespace fs = std::filesystem;
namespace {

const std::vector<net::Header> kHeaders = {{"User-Agent", "OrvaneLauncher/0.1"}};

// The installer's name inside the download's private folder.
constexpr const char* kInstallerName = "launcher-installer";

// A folder only this user can enter, so that nobody can swap the file
// between its verification and its start.
Result<fs::path> make_private_folder(const fs::path& root) {
    std::error_code ec;
    fs::path base = root.empty() ? fs::temp_directory_path(ec) : root;
    if (ec) return fail("failed to find the temporary folder: " + ec.message());
    auto folder = platform::create_private_folder(base, "orvane-update-");
    if (!folder) return fail("failed to create the download folder: " + folder.error());
    return folder;
}

void remove_folder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);  // best effort: a leftover temporary folder harms nothing
}

// Downloads into `file`, calling on_chunk after each piece is written.
Status download(const std::string& url, const fs::path& file, const net::ClientOptions& options,
                const ChunkCallback& on_chunk) {
    auto out = platform::OutputFile::create_private(file);
    if (!out) return fail("failed to create the download file: " + out.error());
    std::optional<std::uint64_t> total;
    net::StreamHandlers handlers;
    handlers.on_head = [&](const net::ResponseHead& head) -> Status {
        // Only a success brings the installer; any other final status (a
        // redirect without a target, "not modified", ...) is a failed
        // download, whatever its body holds.
        if (head.status < 200 || head.status > 299) {
            const std::string_view reason = net::reason_phrase(head.status);
            return fail("unexpected HTTP status (" + std::to_string(head.status) +
                        (reason.empty() ? "" : " " + std::string(reason)) + ") for url (" + head.url + ")");
        }
        total = head.content_length;
        return {};
    };
    handlers.on_chunk = [&](std::string_view piece) -> Status {
        if (auto st = out->write(piece); !st) return fail("failed to write the download: " + st.error());
        if (on_chunk) on_chunk(piece.size(), total);
        return {};
    };
    net::Client client(options);
    const net::Outcome outcome = client.stream(url, kHeaders, handlers);
    const Status closed = out->close();
    if (!outcome.ok()) return fail(outcome.message);
    if (!closed) return fail("failed to write the download: " + closed.error());
    return {};
}

}  // namespace

ServiceSettings configured_settings() {
    ServiceSettings s;
    s.endpoint = std::string(config::updater_endpoint);
    s.public_key = std::string(config::updater_pubkey);
    s.current_version = std::to_string(config::version_major) + "." + std::to_string(config::version_minor) + "." +
                        std::to_string(config::version_patch);
    return s;
}

Result<std::unique_ptr<Service>> Service::create(ServiceSettings settings) {
    auto key = parse_public_key(settings.public_key);
    if (!key) return std::move(key).take_error();
    auto current = parse_version(settings.current_version);
    if (!current) return std::move(current).take_error();
    if (settings.endpoint.empty()) return fail("no update endpoint is configured");
    if (!settings.exit_process) settings.exit_process = [](int code) { platform::exit_now(code); };
    return std::unique_ptr<Service>(new Service(std::move(settings), *key, std::move(current).value()));
}

Result<std::optional<Update>> Service::check() {
    net::Client client(settings_.client);
    net::FetchedBody fetched = client.fetch(settings_.endpoint, kHeaders);
    if (!fetched.outcome.ok()) return fail(fetched.outcome.message);
    auto manifest = parse_manifest(fetched.body);
    if (!manifest) return std::move(manifest).take_error();
    auto offered = parse_version(manifest->version);
    if (!offered) return fail("invalid update manifest: " + offered.error());
    if (compare(*offered, current_) != std::strong_ordering::greater) return std::optional<Update>{};
    Update update;
    update.version = manifest->version;
    update.current_version = settings_.current_version;
    update.notes = manifest->notes;
    update.download_url = manifest->url;
    update.signature = manifest->signature;
    return std::optional<Update>(std::move(update));
}

Status Service::download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                     const FinishCallback& on_finish) {
    // A signature that cannot be read is refused before anything is fetched.
    auto signature = parse_signature(update.signature);
    if (!signature) return std::move(signature).take_error();

    auto folder = make_private_folder(settings_.download_root);
    if (!folder) return std::move(folder).take_error();
    const fs::path installer = *folder / kInstallerName;
    auto refuse = [&](Error error) -> Status {
        remove_folder(*folder);
        return error;
    };

    if (auto st = download(update.download_url, installer, settings_.client, on_chunk); !st)
        return refuse(std::move(st).take_error());
    if (on_finish) on_finish();

    // Nothing of the download runs unless its signature holds.
    if (auto st = verify_file(key_, *signature, installer); !st) return refuse(std::move(st).take_error());

    // Only this user may read, change and run it.
    std::error_code ec;
    fs::permissions(installer, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return refuse(fail("failed to make the installer executable: " + platform::os_error_text(ec.value())));
    auto started = platform::start_program(installer);
    if (!started) return refuse(fail("failed to start the installer: " + started.error()));
    // The installer runs on its own; the launcher ends at once so that the
    // installer can replace it.
    { platform::ChildProcess released = std::move(started).value(); }
    settings_.exit_process(0);
    return {};
}

}  // namespace orvane::update
