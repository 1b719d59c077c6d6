/*
 * Reads exact byte ranges from a file or a memory buffer. Both sources check the range against
 * their size before they touch the data, so they refuse a range past the end with the same text.
 */
#include "archive/byte_source.hpp"

#include <cstring>

namespace orvane::archive {

namespace {
constexpr const char* kEnd = "unexpected end of file";
}  // namespace

Result<std::unique_ptr<FileSource>> FileSource::open(const std::filesystem::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return std::move(file).take_error();
    return std::unique_ptr<FileSource>(new FileSource(std::move(*file)));
}

Status FileSource::read_at(std::uint64_t offset, void* out, std::size_t count) {
    // Subtracts because offset + count could wrap around. With size 100, offset 90 and count 20,
    // only 10 bytes remain, so the read fails.
    if (offset > size_ || size_ - offset < count) return fail(kEnd);
    auto* p = static_cast<std::uint8_t*>(out);
    while (count > 0) {
        auto got = file_.read_at(offset, p, count);
        if (!got) return std::move(got).take_error();
        // A single read may return fewer bytes than asked, hence the loop; zero bytes here means
        // the file ended before its recorded size.
        if (*got == 0) return fail(kEnd);
        p += *got;
        offset += *got;
        count -= *got;
    }
    return {};
}

Status MemorySource::read_at(std::uint64_t offset, void* out, std::size_t count) {
    if (offset > size_ || size_ - offset < count) return fail(kEnd);
    if (count > 0) std::memcpy(out, data_ + offset, count);
    return {};
}

}  // namespace orvane::archive
