#pragma once
// A ZIP archive reader: end of central directory record (with ZIP64), the
// central directory, local headers and the entry data streamed through the
// codec stream of each entry's method (codec_stream.hpp). Every offset and
// length read from the archive is checked against the file before it is
// used.
//
// Entries must lie apart from each other and from the central directory.
// Methods: stored (0), Deflate (8), Enhanced Deflate (9), bzip2 (12),
// LZMA (14), Zstandard (93) and XZ (95). Encrypted entries are refused.
// Each entry's CRC-32 and size are checked when its data has been read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/byte_source.hpp"
#include "common/result.hpp"

namespace orvane::archive {

// One central directory record.
struct ZipEntry {
    std::string raw_name;  // the name's bytes as stored
    std::string name;      // decoded: UTF-8 when flag bit 11 is set, else code page 437
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint16_t made_by = 0;              // "version made by": the system in the high byte
    std::uint32_t external_attributes = 0;  // that system's file attributes

    bool encrypted() const noexcept { return (flags & 0x0001) != 0; }
    // A folder entry: the stored name ends with a forward slash.
    bool is_folder() const noexcept { return !name.empty() && name.back() == '/'; }
};

// The decompressed data of one entry, read front to back.
class EntryReader {
public:
    virtual ~EntryReader() = default;
    // Reads up to `capacity` bytes; 0 means the end of the entry, reached
    // only once its size and CRC-32 have been checked.
    virtual Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) = 0;
};

class ZipArchive {
public:
    // Reads the end record and the whole central directory, and each
    // entry's local header to see where its data lies: an archive in which
    // two entries share bytes ("entries #{} and #{} overlap"), or an entry
    // reaches into the central directory ("entry #{} overlaps the central
    // directory"), is refused before any entry is read.
    static Result<ZipArchive> open(std::unique_ptr<ByteSource> source);

    std::size_t size() const noexcept { return entries_.size(); }
    const ZipEntry& entry(std::size_t index) const { return entries_.at(index); }

    // Reads entry `index`'s local header and sets up its decompression. The
    // reader refers to this archive, which must outlive it.
    Result<std::unique_ptr<EntryReader>> open_entry(std::size_t index);

private:
    explicit ZipArchive(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
    std::unique_ptr<ByteSource> source_;
    std::vector<ZipEntry> entries_;
    std::vector<std::uint64_t> data_offsets_;  // where each entry's data starts, as its local header says
};

// Decodes a stored entry name: UTF-8 (invalid sequences replaced by U+FFFD)
// when `utf8_flag` is set, else code page 437.
std::string decode_entry_name(std::string_view raw, bool utf8_flag);

}  // namespace orvane::archive
