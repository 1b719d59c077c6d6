// libFuzzer target: any bytes as a ZIP archive. Opens it, decodes every
// entry with a small buffer and runs the name rules on every name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/extract.hpp"
#include "archive/zip_reader.hpp"

using namespace orvane::archive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = ZipArchive::open(std::make_unique<MemorySource>(data, size));
    if (!archive) return 0;
    std::vector<std::uint8_t> buffer(4096);
    // Bounds the work per input: a tiny archive may claim gigabytes.
    std::uint64_t budget = std::uint64_t{8} << 20;
    for (std::size_t i = 0; i < archive->size() && budget > 0; ++i) {
        const ZipEntry& entry = archive->entry(i);
        if (auto inside = enclosed_path(entry.name)) (void)is_preserved_save_path(*inside);
        auto reader = archive->open_entry(i);
        if (!reader) continue;
        while (budget > 0) {
            auto got = (*reader)->read(buffer.data(), buffer.size());
            if (!got || *got == 0) break;
            budget -= std::min<std::uint64_t>(budget, *got);
        }
    }
    return 0;
}
