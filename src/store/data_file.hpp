#pragma once
// The data file launcher_data.json: where it lives, how it is loaded (with
// the defaults of a first start and the migration of an old default profile)
// and how the whole document is saved after every change.

#include <filesystem>
#include <functional>
#include <memory>

#include "common/result.hpp"
#include "records/records.hpp"
#include "store/app_store.hpp"

namespace orvane::store {

inline constexpr const char* kDataFileName = "launcher_data.json";
inline constexpr const char* kAppIdentifier = "it.voxhollow.orvanelauncher";

// Names the launcher's data folder; asked anew on every call, so a folder
// that disappears while the launcher runs is created again by the next save.
using DataDirResolver = std::function<Result<std::filesystem::path>()>;

// The system's roaming folder joined with the application identifier.
DataDirResolver roaming_data_dir();

// The full path of launcher_data.json, or "failed to resolve app data dir: {}".
Result<std::filesystem::path> data_file_path(const DataDirResolver& data_dir);

// Writes the whole document, indented, replacing the file's content in one
// step (through a temporary file ".launcher_data.json.XXXXXX" beside the
// file; a data file that is a symbolic link stays one, and the file it names
// is replaced). Errors: "failed to resolve app data dir: {}", "failed to create data
// dir: {}", "failed to serialize data: {}", "failed to write data file: {}".
Status save_app_data(const DataDirResolver& data_dir, const AppData& data);

// Finds or creates the data file and returns the run's store, after removing
// the temporary files of saves that were killed before they completed (and
// nothing else). Errors are
// those of save_app_data plus "failed to read data file: {}" and "failed to
// parse data file: {}".
Result<std::unique_ptr<AppStore>> load_or_init_app_data(const DataDirResolver& data_dir);

// The document of a first start; createdAt is today's UTC date.
AppData default_app_data();

// The default profile's names of earlier releases that the load renames.
inline constexpr const char* kOldDefaultNames[] = {"Voxwalker", "Voxwalkers"};

}  // namespace orvane::store
