/*
 * Resolves both paths, then checks that the folder's components are a leading run of the path's.
 */
#include "platform/path_within.hpp"

namespace orvane::platform {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) abs = p;
    fs::path out = fs::weakly_canonical(abs, ec);
    // This fallback works on the text alone, so links stay unresolved here.
    if (ec) out = abs.lexically_normal();
    return out;
}

}  // namespace

bool path_within(const fs::path& path, const fs::path& folder) {
    const fs::path p = resolved(path);
    const fs::path base = resolved(folder);
    auto pi = p.begin();
    // Whole components are compared, not characters, so /a/bc is not within /a/b.
    for (auto bi = base.begin(); bi != base.end(); ++bi) {
        if (bi->empty()) continue;  // a trailing separator
        while (pi != p.end() && pi->empty()) ++pi;
        if (pi == p.end() || *pi != *bi) return false;
        ++pi;
    }
    return true;
}

}  // namespace orvane::platform
