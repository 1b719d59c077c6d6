// Windows programs on Linux: Wine found on PATH, its environment, and
// wineserver to end what runs in a prefix.

#include "platform/windows_program.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>

#include "platform/process.hpp"

extern char** environ;

namespace orvane::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoWine =
    "Wine is needed to start Windows programs, but no wine was found on PATH; install Debian's wine package";

std::string search_path() {
    // A PATH that is set but empty is returned as it is; find_on_path then sees one empty entry,
    // the working folder.
    if (const char* path = std::getenv("PATH")) return path;
    // The first call only asks for the size, which counts the terminating NUL.
    std::string fallback(::confstr(_CS_PATH, nullptr, 0), '\0');
    if (fallback.empty()) return "/bin:/usr/bin";
    ::confstr(_CS_PATH, fallback.data(), fallback.size());
    fallback.pop_back();  // the terminating NUL
    return fallback;
}

}  // namespace

bool is_windows_program(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[0x40];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    if (head[0] != 'M' || head[1] != 'Z') return false;
    // The offset is stored low byte first: 80 00 00 00 gives 0x80. The top byte is widened before
    // its shift, since 0x80 or more shifted by 24 does not fit a signed int.
    const std::uint32_t offset = head[0x3C] | (head[0x3D] << 8) | (head[0x3E] << 16) |
                                 (static_cast<std::uint32_t>(head[0x3F]) << 24);
    char signature[4];
    if (!in.seekg(offset) || !in.read(signature, sizeof signature)) return false;
    // The length is given because the signature holds NUL bytes; without it the literal would end
    // after "PE".
    return std::string_view(signature, sizeof signature) == std::string_view("PE\0\0", 4);
}

std::optional<fs::path> find_on_path(std::string_view name) {
    const std::string path = search_path();
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = path.find(':', begin);
        const std::string dir = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const fs::path candidate = (dir.empty() ? fs::path(".") : fs::path(dir)) / name;
        struct stat st {};
        // Folders often carry the execute bit too, so the check for a regular file has to come
        // with X_OK.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        // Tested only after the candidate, so that the last folder, which no colon follows, is
        // searched too.
        if (end == std::string::npos) return std::nullopt;
        begin = end + 1;
    }
}

std::vector<std::string> environment_with(const std::vector<EnvironmentDefault>& defaults) {
    std::vector<std::string> out;
    std::vector<bool> present(defaults.size(), false);
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        bool dropped = false;
        for (std::size_t i = 0; i < defaults.size(); ++i) {
            const std::string& name = defaults[i].name;
            // The '=' must follow the name directly, so WINEDEBUGGER=1 does not count as
            // WINEDEBUG.
            if (entry.size() <= name.size() || entry.substr(0, name.size()) != name || entry[name.size()] != '=') continue;
            // With replace_empty, "WINEPREFIX=" (11 characters, the name's 10 plus one) is left
            // out and stays not present, so the loop below adds the default instead of a second
            // entry for the same name.
            if (defaults[i].replace_empty && entry.size() == name.size() + 1) dropped = true;
            else present[i] = true;
        }
        if (!dropped) out.emplace_back(entry);
    }
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        if (!present[i]) out.push_back(defaults[i].name + "=" + defaults[i].value);
    }
    return out;
}

Result<WineStart> wine_start(const std::optional<fs::path>& own_state_dir) {
    auto wine = find_on_path("wine");
    if (!wine) return fail(kNoWine);
    WineStart start;
    start.wine = std::move(*wine);

    // An empty WINEPREFIX names no prefix; an empty WINEDEBUG is a choice.
    std::vector<EnvironmentDefault> defaults{{"WINEDEBUG", "-all", false}};
    const char* user_prefix = std::getenv("WINEPREFIX");
    // With a prefix of the user's, own_prefix stays empty. start_game passes it on as the run's
    // private runtime, so ending a game calls end_wine_prefix for the launcher's own prefix and
    // leaves other programs in the user's prefix running.
    if ((user_prefix == nullptr || *user_prefix == '\0') && own_state_dir) {
        start.own_prefix = *own_state_dir / kOwnWinePrefix;
        defaults.push_back({"WINEPREFIX", start.own_prefix->native(), true});
    }
    start.environment = environment_with(defaults);
    return start;
}

Status end_wine_prefix(const fs::path& prefix) {
    auto server = find_on_path("wineserver");
    if (!server) return fail("wineserver was not found on PATH");
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        // An inherited entry is left out, because with two entries of one name a lookup may find
        // the old one and wineserver would end the programs of another prefix.
        if (std::string_view(*e).rfind("WINEPREFIX=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("WINEPREFIX=" + prefix.native());
    // It answers 1 when no server runs for the prefix: nothing is left to end.
    auto code = run_and_wait(*server, {server->native(), "-k"}, std::move(env));
    if (!code) return std::move(code).take_error();
    return {};
}

}  // namespace orvane::platform
