#pragma once
// Real folders for file-system tests: a fresh folder below the system's temp
// folder, removed again with everything in it when the test ends.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace orvane::test {

class TempTree {
public:
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return root() / rel; }

    // Creates a folder with its parents; answers its path.
    std::filesystem::path dir(const std::filesystem::path& rel) const {
        std::filesystem::create_directories(root() / rel);
        return root() / rel;
    }

    // Writes a file (creating its folder); answers its path.
    std::filesystem::path file(const std::filesystem::path& rel, const std::string& content = "") const {
        const auto p = root() / rel;
        write_file(p, content);
        return p;
    }

    // A shell script with its run bit set.
    std::filesystem::path script(const std::filesystem::path& rel, const std::string& body) const {
        const auto p = file(rel, "#!/bin/sh\n" + body + "\n");
        ::chmod(p.c_str(), 0755);
        return p;
    }

    std::filesystem::path link(const std::filesystem::path& rel, const std::filesystem::path& target) const {
        const auto p = root() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::create_symlink(target, p);
        return p;
    }

private:
    TempDir dir_;
};

// Every folder and regular file below `root` by relative path: folders map
// to "/", files to their content, links (not followed) to "@".
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto rel = fs::relative(it->path(), root).native();
        if (it->is_symlink()) out[rel] = "@";
        else if (it->is_directory()) out[rel] = "/";
        else out[rel] = read_file(it->path());
    }
    return out;
}

}  // namespace orvane::test
