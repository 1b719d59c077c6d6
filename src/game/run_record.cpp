/*
 * Turns a started game's identity and paths into JSON text and back, and keeps that text in one
 * file of the data folder. Writing goes from GameRun through the flat RunRecord to text; reading
 * takes the same path backwards. RecordSpec ties the JSON keys to the fields for both directions.
 */
#include "game/run_record.hpp"

#include <cstdint>

#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "platform/whole_file.hpp"

namespace orvane::game {

namespace fs = std::filesystem;

namespace {

// The file's flat form of GameRun: paths become text here and the nested identity is spread out.
struct RunRecord {
    std::uint32_t pid = 0;
    std::uint64_t start_ticks = 0;
    std::string boot_id;
    std::string program;
    std::optional<std::string> private_runtime;
};

}  // namespace
}  // namespace orvane::game

namespace orvane::json {

// An explicit specialization must be declared before the first use that needs it, so orvane::game
// is closed here and reopened below for the functions that call the JSON reader and writer.
template <>
struct RecordSpec<game::RunRecord> {
    static constexpr std::string_view name = "RunRecord";
    static constexpr auto fields = std::tuple{
        required("pid", &game::RunRecord::pid),
        required("startTicks", &game::RunRecord::start_ticks),
        required("bootId", &game::RunRecord::boot_id),
        required("program", &game::RunRecord::program),
        optional("privateRuntime", &game::RunRecord::private_runtime),
    };
};

}  // namespace orvane::json

namespace orvane::game {

std::string run_record_to_json(const platform::GameRun& run) {
    RunRecord record{run.identity.pid, run.identity.start_ticks, run.identity.boot_id,
                     platform::path_text(run.program), std::nullopt};
    if (run.private_runtime) record.private_runtime = platform::path_text(*run.private_runtime);
    return json::to_text(record);
}

Result<platform::GameRun> run_record_from_json(std::string_view text) {
    auto record = json::from_text<RunRecord>(text);
    if (!record) return std::move(record).take_error();
    platform::GameRun run;
    run.identity = {record->pid, record->start_ticks, record->boot_id};
    run.program = record->program;
    // Without a stored runtime the run's own optional stays empty, rather than holding an empty
    // path.
    if (record->private_runtime) run.private_runtime = fs::path(*record->private_runtime);
    return run;
}

Status write_run_record(const fs::path& data_dir, const platform::GameRun& run) {
    std::error_code ec;
    fs::create_directories(data_dir, ec);  // the write names what fails
    return platform::write_whole_file(data_dir / kRunRecordFileName, run_record_to_json(run));
}

std::optional<platform::GameRun> read_run_record(const fs::path& data_dir) {
    auto text = platform::read_whole_file(data_dir / kRunRecordFileName);
    if (!text) return std::nullopt;
    auto run = run_record_from_json(*text);
    // Text that does not parse counts the same as a file that cannot be read.
    if (!run) return std::nullopt;
    return std::move(*run);
}

}  // namespace orvane::game
