#pragma once
// ZIP archives written by tests, entry by entry: stored or Deflate entries,
// marked as made on Unix with a file mode or, as Windows packs them, made by
// an MS-DOS host with DOS attributes only.
//
//   orvane::test::ZipWriter zip;
//   zip.add("Windows64/", "");
//   zip.add("Windows64/Game.exe", exe_bytes, /*compress=*/true);
//   const std::string bytes = zip.finish();

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

// Raw Deflate (no zlib header) of `data` at level 6; with `flush_only` the
// stream stops after a sync flush, without its final block.
std::string deflate_raw(const std::string& data, bool flush_only = false);

std::uint32_t crc_of(const std::string& data);

class ZipWriter {
public:
    // A name ending "/" is a folder. `unix_mode`: when given, the entry is
    // marked as made on Unix with it.
    void add(const std::string& name, const std::string& data, bool compress = false,
             std::optional<std::uint16_t> unix_mode = {});

    // An entry of `method` whose compressed bytes, CRC-32 and size are given
    // as they are, damaged or not.
    void add_raw(const std::string& name, std::uint16_t method, const std::string& comp, std::uint32_t crc,
                 std::uint32_t size, std::optional<std::uint16_t> unix_mode = {});

    std::string finish() const;

private:
    std::string out_;
    std::string central_;
    std::size_t count_ = 0;
};

// A ZIP of stored entries as Windows packs it (a name ending "/" is a folder).
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace orvane::test
