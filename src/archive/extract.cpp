/*
 * Unpacks a zip archive into a target folder, one entry at a time in archive order. Each entry's
 * name is checked before it is joined to the target path, then the entry becomes a folder, is
 * passed over as an existing save, or is streamed through one shared buffer into a new file. Run
 * permission is restored once that file is closed. The first error ends the run with a message
 * naming the path or entry, and whatever was already extracted stays on disk.
 */
#include "archive/extract.hpp"

#include <string_view>
#include <system_error>
#include <vector>

#include "archive/zip_reader.hpp"
#include "common/text.hpp"
#include "platform/file.hpp"
#include "platform/os_error.hpp"
#include "platform/path_text.hpp"

namespace orvane::archive {
namespace fs = std::filesystem;
using platform::path_text;

namespace {

constexpr std::size_t copy_buffer_size = 256 * 1024;

std::string quoted(const fs::path& p) { return "'" + path_text(p) + "'"; }

std::string error_text(const std::error_code& ec) { return platform::os_error_text(ec.value()); }

// Copies the entry's whole data into the file, then closes it.
Status copy_entry(EntryReader& reader, platform::OutputFile file, std::vector<std::uint8_t>& buffer) {
    // Reads until 0 instead of stopping at a short read: Deflate64Decoder, for one, hands out the
    // bytes it decoded before a fault and reports the fault on the next call. The buffer must not
    // be empty, since a read of capacity 0 also returns 0.
    for (;;) {
        auto got = reader.read(buffer.data(), buffer.size());
        if (!got) return std::move(got).take_error();
        if (*got == 0) break;
        if (auto st = file.write(std::string_view(reinterpret_cast<const char*>(buffer.data()), *got)); !st) return st;
    }
    // Closing can fail too, so its status becomes the result of the whole copy.
    return file.close();
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A program packed on a Unix system keeps the right to run: the run bits of
// its stored mode are granted again wherever its read bits are. No other
// bit (set-user-id and the like) is ever taken from the archive.
void keep_run_permission(const ZipEntry& entry, const fs::path& file) {
    constexpr unsigned kUnix = 3;
    // The high byte of made_by names the host system; only for Unix are the upper 16 bits of
    // external_attributes read as a mode.
    if ((entry.made_by >> 8) != kUnix) return;
    const unsigned mode = entry.external_attributes >> 16;
    if ((mode & 0111) == 0) return;
    std::error_code ec;
    // One run bit in the stored mode is enough, and the grant follows the file on disk: 0644
    // becomes 0755, 0640 becomes 0750. A failure here is ignored and leaves the extraction
    // successful.
    fs::perms add = fs::perms::owner_exec;
    const fs::perms current = fs::status(file, ec).permissions();
    if (ec) return;
    if ((current & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
    if ((current & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
    fs::permissions(file, add, fs::perm_options::add, ec);
}

}  // namespace

// Returns the name as a relative path, or nullopt if it could leave the target folder. Both
// slashes count as separators on every platform. The path is not normalised, so "a/../b" comes
// back unchanged.
std::optional<fs::path> enclosed_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    // A root ("/x", "\x"), a UNC or device prefix ("\\server\share") or a
    // drive prefix ("C:", "C:\x") never stays inside the target.
    if (!name.empty() && is_separator(name[0])) return std::nullopt;
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return std::nullopt;

    // Depth below the target after each part. For "a/../../b" it goes 1, 0, and the second ".." is
    // refused; checking only the final depth would let "../a" through.
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (depth == 0) return std::nullopt;
            --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    // Viewing the bytes as char8_t makes the path constructor read them as UTF-8, not in the
    // system's narrow encoding.
    return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

// True when a GameHDD part directly follows a Windows64 part, in any ASCII case:
// "Windows64/GameHDD/a" matches, "Windows64/x/GameHDD" does not.
bool is_preserved_save_path(const fs::path& path) {
    bool after_windows64 = false;
    const fs::path root_name = path.root_name();
    bool first = true;
    for (const fs::path& part : path) {
        const bool is_prefix = first && !root_name.empty() && part == root_name;
        first = false;
        const auto& native = part.native();
        const bool is_root = !native.empty() && (native == fs::path::string_type(1, fs::path::preferred_separator) ||
                                                 native == fs::path::string_type(1, '/'));
        if (is_prefix || is_root || native.empty() || part == "." || part == "..") {
            after_windows64 = false;
            continue;
        }
        const std::string name = path_text(part);
        if (after_windows64 && text::iequals_ascii(name, "GameHDD")) return true;
        after_windows64 = text::iequals_ascii(name, "Windows64");
    }
    return false;
}

Status extract_nightly_zip(const fs::path& archive_path, const fs::path& target_dir,
                           const ExtractProgressFn& on_progress) {
    auto file = FileSource::open(archive_path);
    if (!file) return fail("failed to open zip " + quoted(archive_path) + ": " + file.error());

    auto opened = ZipArchive::open(std::move(*file));
    if (!opened) return fail("failed to read zip " + quoted(archive_path) + ": " + opened.error());
    ZipArchive& archive = *opened;

    const std::uint64_t count = archive.size();
    if (count == 0) return fail("downloaded zip is empty");

    std::error_code ec;
    fs::create_directories(target_dir, ec);
    if (ec) return fail("failed to create extract dir " + quoted(target_dir) + ": " + error_text(ec));

    auto report = [&](std::uint64_t position, std::string message) {
        if (on_progress) on_progress(ExtractProgress{position, count, std::move(message)});
    };
    auto extracting = [&](std::uint64_t position) {
        report(position, "Extracting files... (" + std::to_string(position) + "/" + std::to_string(count) + ")");
    };

    std::vector<std::uint8_t> buffer(copy_buffer_size);
    // The parent folder of the last file written: entries lie mostly in
    // the order of their folders, and nothing here removes a folder.
    fs::path parent_made;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Opened before the name is checked, so an unreadable entry fails the run even if its name
        // would be skipped.
        auto reader = archive.open_entry(static_cast<std::size_t>(i));
        if (!reader) return fail("failed to read zip entry #" + std::to_string(i) + ": " + reader.error());

        const ZipEntry& entry = archive.entry(static_cast<std::size_t>(i));
        const auto inside = enclosed_path(entry.name);
        // A refused name is skipped without an error or a progress report, so reported positions
        // can jump.
        if (!inside) continue;
        const fs::path out = target_dir / *inside;

        if (entry.is_folder()) {
            fs::create_directories(out, ec);
            if (ec) return fail("failed to create directory from zip " + quoted(out) + ": " + error_text(ec));
            extracting(i + 1);
            continue;
        }

        // Only an existing save is kept; one that is not there yet is written from the archive
        // like other files.
        if (is_preserved_save_path(out)) {
            // Anything at all at that path (a file, a folder, even a dangling
            // link) is the player's and stays as it is.
            const auto existing = fs::symlink_status(out, ec);
            if (!ec && existing.type() != fs::file_type::not_found) {
                report(i + 1, "Preserving local save file: " + path_text(out));
                continue;
            }
        }

        if (out.has_parent_path()) {
            fs::path parent = out.parent_path();
            if (parent.native() != parent_made.native()) {
                fs::create_directories(parent, ec);
                if (ec) return fail("failed to create parent directory " + quoted(parent) + ": " + error_text(ec));
                parent_made = std::move(parent);
            }
        }
        auto output = platform::OutputFile::create(out);
        if (!output) return fail("failed to create extracted file " + quoted(out) + ": " + output.error());
        if (auto st = copy_entry(**reader, std::move(*output), buffer); !st) {
            return fail("failed to extract file " + quoted(out) + ": " + st.error());
        }
        keep_run_permission(entry, out);
        extracting(i + 1);
    }
    return {};
}

}  // namespace orvane::archive
