/*
 * Builds ZIP archives in memory as two growing strings, one of local headers with their data and
 * one of central directory records. Each added entry is appended to both, since its central record
 * repeats the header's facts and holds its offset. Finishing joins the two and appends the end
 * record without changing the writer, so entries can still be added afterwards.
 */
#include "support/zip_writer.hpp"

#include <zlib.h>

namespace orvane::test {

namespace {

// ZIP numbers are little-endian: 0x0314 is written as the bytes 14 03.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

constexpr std::uint16_t kMadeByDos = 20;      // MS-DOS host, version 2.0
constexpr std::uint16_t kMadeByUnix = 0x0314;  // Unix host, version 2.0
constexpr std::uint32_t kDosFolder = 0x10, kDosArchive = 0x20;

}  // namespace

std::string deflate_raw(const std::string& data, bool flush_only) {
    z_stream z{};
    // Negative window bits make zlib leave out its header and checksum, as ZIP requires.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The single deflate call below must fit its whole output here. The bound is meant for a
    // finished stream, so 16 bytes are added for the marker that a sync flush writes.
    std::string comp(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(comp.data());
    z.avail_out = static_cast<uInt>(comp.size());
    ::deflate(&z, flush_only ? Z_SYNC_FLUSH : Z_FINISH);
    comp.resize(z.total_out);
    deflateEnd(&z);
    return comp;
}

std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

void ZipWriter::add(const std::string& name, const std::string& data, bool compress,
                    std::optional<std::uint16_t> unix_mode) {
    // The CRC and the size describe the data before compression, for either method.
    add_raw(name, compress ? 8 : 0, compress ? deflate_raw(data) : data, crc_of(data),
            static_cast<std::uint32_t>(data.size()), unix_mode);
}

void ZipWriter::add_raw(const std::string& name, std::uint16_t method, const std::string& comp, std::uint32_t crc,
                        std::uint32_t size, std::optional<std::uint16_t> unix_mode) {
    // Taken before anything is appended, so it points at this entry's local header.
    const auto offset = static_cast<std::uint32_t>(out_.size());
    put32(out_, 0x04034b50); put16(out_, 20); put16(out_, 0); put16(out_, method);
    // Time 0 and date 0x21 mean midnight on 1 January 1980 (month 1 in bits 5 to 8, day 1 below),
    // so equal input gives equal archives.
    put16(out_, 0); put16(out_, 0x21); put32(out_, crc);
    put32(out_, static_cast<std::uint32_t>(comp.size())); put32(out_, size);
    put16(out_, static_cast<std::uint16_t>(name.size())); put16(out_, 0);
    out_ += name;
    out_ += comp;
    // A Unix mode sits in the upper 16 bits: octal 100755 is 0x81ED and gives 0x81ED0000. A given
    // mode takes precedence over the folder mark of a trailing slash.
    const std::uint32_t attributes = unix_mode                  ? static_cast<std::uint32_t>(*unix_mode) << 16
                                     : !name.empty() && name.back() == '/' ? kDosFolder
                                                                           : kDosArchive;
    put32(central_, 0x02014b50); put16(central_, unix_mode ? kMadeByUnix : kMadeByDos); put16(central_, 20);
    put16(central_, 0); put16(central_, method); put16(central_, 0); put16(central_, 0x21); put32(central_, crc);
    put32(central_, static_cast<std::uint32_t>(comp.size())); put32(central_, size);
    put16(central_, static_cast<std::uint16_t>(name.size())); put16(central_, 0); put16(central_, 0);
    put16(central_, 0); put16(central_, 0);
    put32(central_, attributes); put32(central_, offset);
    central_ += name;
    ++count_;
}

std::string ZipWriter::finish() const {
    std::string out = out_;
    // The directory starts where the local entries end, so the offset is read before it is
    // appended.
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    out += central_;
    put32(out, 0x06054b50); put16(out, 0); put16(out, 0);
    // The count appears twice: entries on this disk and entries in total, the same for a
    // single-part archive.
    put16(out, static_cast<std::uint16_t>(count_)); put16(out, static_cast<std::uint16_t>(count_));
    put32(out, static_cast<std::uint32_t>(central_.size())); put32(out, cd_offset); put16(out, 0);
    return out;
}

std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    ZipWriter zip;
    for (const auto& [name, data] : entries) zip.add(name, data);
    return zip.finish();
}

}  // namespace orvane::test
