#pragma once
// Windows programs on Linux: told apart by their file format and run through
// Wine. Part of the POSIX process implementation: only the game start and
// its termination (process_posix.cpp) use this; the rest of the program sees
// them through process.hpp. Implemented in windows_program_posix.cpp.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace orvane::platform {

// The folder below the launcher's data folder that holds its own Wine prefix.
inline constexpr const char* kOwnWinePrefix = "wine-prefix";

// True when the file is a Windows program: it begins with "MZ" and the
// header offset at byte 0x3C points at "PE\0\0". A file that cannot be read
// is not one.
bool is_windows_program(const std::filesystem::path& file);

// The first regular file of this name that may be run, in the folders of
// PATH in order (an empty entry is the working folder; with PATH unset, the
// system's default search path).
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// A variable that a started program gets when this process has none: when
// it is missing, or, with `replace_empty`, set to the empty text.
struct EnvironmentDefault {
    std::string name;
    std::string value;
    bool replace_empty = false;
};

// This process's environment as "NAME=value" entries, with the defaults
// filled in.
std::vector<std::string> environment_with(const std::vector<EnvironmentDefault>& defaults);

// How a Windows program is started: Wine with the program's path as its one
// argument, in this environment.
struct WineStart {
    std::filesystem::path wine;
    std::vector<std::string> environment;
    // The launcher's own prefix, when the environment names none of the
    // user's; none when the user's WINEPREFIX is used.
    std::optional<std::filesystem::path> own_prefix;
};

// Wine from PATH; the user's WINEPREFIX when set, else `own_state_dir`
// joined with kOwnWinePrefix (Wine's own default without a state folder);
// WINEDEBUG=-all unless set. Fails with the reason the program cannot be
// started when there is no Wine.
Result<WineStart> wine_start(const std::optional<std::filesystem::path>& own_state_dir);

// Ends every process that still runs in the prefix (`wineserver -k` with
// that WINEPREFIX) and waits for it to finish. A prefix without running
// processes is fine. Fails when wineserver cannot be run.
Status end_wine_prefix(const std::filesystem::path& prefix);

}  // namespace orvane::platform
