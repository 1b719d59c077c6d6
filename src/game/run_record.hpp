#pragma once
// The record of the started game beside the data file: what tells its
// process apart from any later process with the same id, so that a later run
// of the launcher ends the stored process only while it is still the game.
// The data file keeps its own shape; this file is the launcher's alone.

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/process.hpp"

namespace orvane::game {

inline constexpr const char* kRunRecordFileName = "game_process.json";

// The record as its file holds it: {"pid", "startTicks", "bootId",
// "program", "privateRuntime"} (the last one null when the game has none).
std::string run_record_to_json(const platform::GameRun& run);
Result<platform::GameRun> run_record_from_json(std::string_view text);

// Writes the record into the data folder, replacing an earlier one.
Status write_run_record(const std::filesystem::path& data_dir, const platform::GameRun& run);

// The record in the data folder; none when there is none or it cannot be
// read (then nothing can be proven about any process).
std::optional<platform::GameRun> read_run_record(const std::filesystem::path& data_dir);

}  // namespace orvane::game
