#pragma once
// The Windows test game (windows_game/game.c, built with mingw-w64) and the
// Wine prefix that the tests of one run share (made once by the CTest
// fixture "wine.prefix.make"; tests whose suite name begins with "Wine" run
// one at a time and may end everything in it).

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orvane::test {

// The game as built, to be copied where a test installs it.
std::filesystem::path windows_game_exe();

// How the game behaves, written as game.cfg beside it.
struct GameConfig {
    long long exit_code = 0;
    long long sleep_ms = 0;
    std::optional<long long> child_ms;  // start a Windows child that stays up this long
};

// Copies the game to `exe` (with ordinary file modes, as a ZIP packed on
// Windows leaves it) and writes its game.cfg; answers `exe`.
std::filesystem::path install_windows_game(const std::filesystem::path& exe, const GameConfig& config);
void write_game_config(const std::filesystem::path& folder, const GameConfig& config);
std::string game_config_text(const GameConfig& config);

// What the game wrote into marker.txt beside it: key -> value ("arg" keys
// are collected in order under "arg" joined by "|").
std::map<std::string, std::string> read_marker(const std::filesystem::path& folder);

// The run's shared prefix (made by the fixture; made here when a test is run
// on its own outside CTest).
std::filesystem::path shared_wine_prefix();

// The working folder as Wine shows it to a Windows program ("Z:\..." for
// the path).
std::string windows_path(const std::filesystem::path& path);

}  // namespace orvane::test
