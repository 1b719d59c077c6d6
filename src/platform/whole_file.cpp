#include "platform/whole_file.hpp"

#include "platform/file.hpp"

namespace orvane::platform {

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    auto file = InputFile::open(path);
    if (!file) return std::move(file).take_error();
    // One byte more than the length, so that the read that sees the end
    // needs no larger buffer.
    const auto length = file->length();
    std::string out(length ? static_cast<std::size_t>(*length) + 1 : 64 * 1024, '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == out.size()) out.resize(out.size() * 2);
        auto n = file->read(out.data() + done, out.size() - done);
        if (!n) return std::move(n).take_error();
        if (*n == 0) break;
        done += *n;
    }
    out.resize(done);
    return out;
}

Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    auto file = OutputFile::create(path);
    if (!file) return std::move(file).take_error();
    if (auto st = file->write(bytes); !st) return st;
    return file->close();
}

}  // namespace orvane::platform
