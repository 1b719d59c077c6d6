#pragma once
// Unpacking a downloaded game build: every folder and file of a ZIP archive
// is written below a target folder, except that a save the player already
// has (a file below a Windows64/GameHDD folder pair) is never overwritten.
//
// Usage, from the download task:
//
//   auto st = orvane::archive::extract_nightly_zip(zip_path, build_dir,
//       [&](const orvane::archive::ExtractProgress& p) {
//           events::send(env.events, events::download_progress("extracting", p.position, p.count, p.message));
//       });
//   if (!st) return fail(st.error());   // the text is complete; pass it on
//
// The routine is synchronous and blocking; it takes no lock and touches no
// state but the files it writes and the callback it is given.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvane::archive {

// One report per written folder or file entry, or per kept save.
struct ExtractProgress {
    std::uint64_t position = 0;  // the entry's 1-based position in the central directory
    std::uint64_t count = 0;     // the number of entries in the central directory
    // "Extracting files... ({position}/{count})" or
    // "Preserving local save file: {output path}"
    std::string message;
};

// Called on the extracting thread, once per folder or file entry that is
// handled; entries with unsafe names are skipped without a call.
using ExtractProgressFn = std::function<void(const ExtractProgress&)>;

// Unpacks the ZIP at `archive_path` into `target_dir` (created with its
// parents when missing). Fails with one complete error text at the first
// error; whatever was written before it stays on disk.
Status extract_nightly_zip(const std::filesystem::path& archive_path, const std::filesystem::path& target_dir,
                           const ExtractProgressFn& on_progress);

// The relative path an entry name stands for, or none when the name holds a
// NUL, starts at a root or a drive/UNC prefix, or climbs above its start with
// "..". Both "/" and "\" separate components, on every platform. A name that
// passes is used unchanged.
std::optional<std::filesystem::path> enclosed_path(std::string_view name);

// True when a component "GameHDD" directly follows a component "Windows64"
// anywhere in `path` (ASCII case-insensitive).
bool is_preserved_save_path(const std::filesystem::path& path);

}  // namespace orvane::archive
