// Build tool: packs every file of the front end's build into the asset table
// and writes the C++ source that embeds it.
//   pack_assets DIST_DIR OUT.cpp
// A missing DIST_DIR gives a table with one placeholder page, so that builds
// without the front end still work.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/asset_pack.hpp"

namespace fs = std::filesystem;
using orvane::app::AssetFile;

namespace {

constexpr const char* placeholder_page =
    "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<title>Orvane Launcher</title></head>\n<body style=\"background:#111;color:#ddd;"
    "font-family:sans-serif\"><p>The front end was not built into this launcher.</p>"
    "</body></html>\n";

bool read_file(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return static_cast<bool>(in) || in.eof();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIST_DIR OUT.cpp\n", argv[0]);
        return 2;
    }
    const fs::path dist = argv[1];
    const fs::path out_path = argv[2];

    std::vector<AssetFile> files;
    std::error_code ec;
    if (fs::is_directory(dist, ec)) {
        for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            AssetFile file;
            file.key = orvane::app::asset_key(fs::relative(it->path(), dist).generic_string());
            if (!read_file(it->path(), file.bytes)) {
                std::fprintf(stderr, "pack_assets: cannot read %s\n", it->path().c_str());
                return 1;
            }
            files.push_back(std::move(file));
        }
        if (ec) {
            std::fprintf(stderr, "pack_assets: cannot list %s: %s\n", dist.c_str(), ec.message().c_str());
            return 1;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "pack_assets: no front end in %s; embedding a placeholder page\n",
                     dist.c_str());
        files.push_back(AssetFile{"/index.html", placeholder_page});
    }

    auto packed = orvane::app::pack_assets(std::move(files));
    if (!packed) {
        std::fprintf(stderr, "pack_assets: %s\n", packed.error().c_str());
        return 1;
    }
    const std::string source = orvane::app::emit_asset_source(*packed);

    // Leave an unchanged output alone so that nothing recompiles.
    std::string old;
    if (read_file(out_path, old) && old == source) return 0;
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) {
        std::fprintf(stderr, "pack_assets: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
