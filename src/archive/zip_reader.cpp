// The ZIP format: the end of central directory record (with ZIP64), the
// central directory, local headers, the check that entries lie apart, and
// each entry's data streamed through the codec stream of its method
// (codec_stream.hpp) with its size and CRC-32 checked.

#include "archive/zip_reader.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "archive/codec_stream.hpp"
#include "archive/crc32.hpp"
#include "common/text.hpp"

namespace orvane::archive {
namespace {

constexpr std::uint32_t sig_local = 0x04034b50;
constexpr std::uint32_t sig_central = 0x02014b50;
constexpr std::uint32_t sig_end = 0x06054b50;
constexpr std::uint32_t sig_end64 = 0x06064b50;
constexpr std::uint32_t sig_locator64 = 0x07064b50;

constexpr std::size_t end_record_size = 22;
constexpr std::size_t locator64_size = 20;
constexpr std::size_t end64_size = 56;
constexpr std::size_t central_header_size = 46;
constexpr std::size_t local_header_size = 30;
constexpr std::size_t max_comment = 0xFFFF;

constexpr std::size_t input_chunk = 128 * 1024;
// In place of a data offset: the entry's local header or data was not found.
constexpr std::uint64_t no_data = std::numeric_limits<std::uint64_t>::max();

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// Code page 437, bytes 0x80..0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> cp437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Feeds one entry's compressed bytes, [offset, offset + length) of the
// source, in chunks of a fixed buffer (no larger than the entry's data).
class SourceInput final : public ChunkInput {
public:
    SourceInput(ByteSource& source, std::uint64_t offset, std::uint64_t length)
        : source_(source),
          start_(offset),
          length_(length),
          offset_(offset),
          left_(length),
          capacity_(static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(length, input_chunk)))),
          buffer_(new std::uint8_t[capacity_]) {}

    Result<std::span<const std::uint8_t>> next_chunk() override {
        if (left_ == 0) return std::span<const std::uint8_t>{};
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, capacity_));
        if (auto st = source_.read_at(offset_, buffer_.get(), n); !st) return std::move(st).take_error();
        offset_ += n;
        left_ -= n;
        return std::span<const std::uint8_t>(buffer_.get(), n);
    }

    Status rewind() override {
        offset_ = start_;
        left_ = length_;
        return {};
    }

private:
    ByteSource& source_;
    const std::uint64_t start_;
    const std::uint64_t length_;
    std::uint64_t offset_;
    std::uint64_t left_;
    const std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> buffer_;  // not cleared: every byte handed out is read first
};

// The methods this reader decodes, by their ZIP method number.
struct Method {
    std::uint16_t number;
    CodecStreamResult (*open)(ChunkInput& input);
};
constexpr Method methods[] = {
    {0, &open_stored_stream},      // stored
    {8, &open_inflate_stream},     // Deflate
    {9, &open_deflate64_stream},   // Enhanced Deflate
    {12, &open_bzip2_stream},      // bzip2
    {14, &open_lzma_stream},       // LZMA
    {93, &open_zstd_stream},       // Zstandard
    {95, &open_xz_stream},         // XZ
};

const Method* find_method(std::uint16_t number) {
    for (const Method& m : methods)
        if (m.number == number) return &m;
    return nullptr;
}

// Streams one entry through its codec stream, checking size and CRC-32.
class ZipEntryReader final : public EntryReader {
public:
    ZipEntryReader(ByteSource& source, const ZipEntry& entry, std::uint64_t data_offset)
        : input_(source, data_offset, entry.compressed_size),
          expected_size_(entry.uncompressed_size),
          expected_crc_(entry.crc32),
          // Flag bit 1 on an LZMA entry says the stream carries an end marker.
          lzma_without_end_marker_(entry.method == 14 && (entry.flags & 0x0002) == 0) {}

    Status init(const Method& method) {
        auto stream = method.open(input_);
        if (!stream) return std::move(stream).take_error();
        stream_ = std::move(*stream);
        return {};
    }

    Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
        if (finished_ || capacity == 0) return std::size_t{0};
        const std::uint64_t left = expected_size_ - produced_;
        if (left == 0) {
            // Ask for one byte more than recorded: a stream that still has
            // data is longer than its entry says. A raw LZMA stream without
            // an end marker simply stops at the recorded size.
            if (!lzma_without_end_marker_) {
                std::uint8_t probe;
                auto extra = stream_->read(&probe, 1);
                if (!extra) return extra;
                if (*extra != 0) return fail("entry data is longer than its recorded size");
            }
            if (crc_ != expected_crc_) return fail("invalid checksum");
            finished_ = true;
            return std::size_t{0};
        }
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left));
        auto got = stream_->read(out, want);
        if (!got) return got;
        if (*got == 0) return fail("entry data is shorter than its recorded size");
        crc_ = crc32_update(crc_, out, *got);
        produced_ += *got;
        return got;
    }

private:
    SourceInput input_;
    std::unique_ptr<CodecStream> stream_;
    std::uint64_t expected_size_;
    std::uint32_t expected_crc_;
    bool lzma_without_end_marker_;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    bool finished_ = false;
};

struct EndRecord {
    std::uint64_t entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    std::uint64_t position = 0;  // where the record (or the ZIP64 record) starts
    std::uint64_t end = 0;       // just behind the end of central directory record
};

Result<EndRecord> find_end_record(ByteSource& source) {
    const std::uint64_t size = source.size();
    if (size < end_record_size) return fail("file is too small to be a zip archive");
    const std::uint64_t tail_size = std::min<std::uint64_t>(size, end_record_size + max_comment);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
    const std::uint64_t tail_start = size - tail_size;
    if (auto st = source.read_at(tail_start, tail.data(), tail.size()); !st) return std::move(st).take_error();

    // The record is the last signature whose comment fits in the file.
    std::size_t found = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = tail.size() - end_record_size + 1; i-- > 0;) {
        if (le32(tail.data() + i) != sig_end) continue;
        const std::size_t comment = le16(tail.data() + i + 20);
        if (i + end_record_size + comment <= tail.size()) {
            found = i;
            break;
        }
    }
    if (found == std::numeric_limits<std::size_t>::max()) return fail("end of central directory record not found");

    const std::uint8_t* e = tail.data() + found;
    EndRecord end;
    end.position = tail_start + found;
    end.end = end.position + end_record_size;
    const std::uint16_t disk = le16(e + 4);
    const std::uint16_t directory_disk = le16(e + 6);
    const std::uint16_t disk_entries = le16(e + 8);
    end.entries = le16(e + 10);
    end.directory_size = le32(e + 12);
    end.directory_offset = le32(e + 16);

    // A ZIP64 locator sits right before the record.
    bool zip64 = false;
    if (end.position >= locator64_size) {
        std::array<std::uint8_t, locator64_size> loc{};
        if (auto st = source.read_at(end.position - locator64_size, loc.data(), loc.size()); !st) {
            return std::move(st).take_error();
        }
        if (le32(loc.data()) == sig_locator64) {
            zip64 = true;
            const std::uint64_t record = le64(loc.data() + 8);
            if (le32(loc.data() + 4) != 0 || le32(loc.data() + 16) > 1) {
                return fail("multi-disk zip archives are not supported");
            }
            if (record > end.position - locator64_size || end.position - locator64_size - record < end64_size) {
                return fail("ZIP64 end of central directory record lies outside the file");
            }
            std::array<std::uint8_t, end64_size> r{};
            if (auto st = source.read_at(record, r.data(), r.size()); !st) return std::move(st).take_error();
            if (le32(r.data()) != sig_end64) return fail("invalid ZIP64 end of central directory record");
            if (le32(r.data() + 16) != 0 || le32(r.data() + 20) != 0 || le64(r.data() + 24) != le64(r.data() + 32)) {
                return fail("multi-disk zip archives are not supported");
            }
            end.entries = le64(r.data() + 32);
            end.directory_size = le64(r.data() + 40);
            end.directory_offset = le64(r.data() + 48);
            end.position = record;
        }
    }
    if (!zip64 && (disk != 0 || directory_disk != 0 || disk_entries != end.entries)) {
        return fail("multi-disk zip archives are not supported");
    }
    if (end.directory_offset > end.position || end.position - end.directory_offset < end.directory_size) {
        return fail("central directory lies outside the file");
    }
    if (end.entries > end.directory_size / central_header_size) {
        return fail("central directory is too small for its entry count");
    }
    return end;
}

// Replaces the 32-bit fields marked 0xFFFFFFFF with those of the ZIP64
// extended information extra field.
Status apply_zip64_extra(ZipEntry& entry, const std::uint8_t* extra, std::size_t length, bool need_usize,
                         bool need_csize, bool need_offset) {
    std::size_t pos = 0;
    while (pos + 4 <= length) {
        const std::uint16_t id = le16(extra + pos);
        const std::uint16_t size = le16(extra + pos + 2);
        pos += 4;
        if (size > length - pos) break;
        if (id == 0x0001) {
            const std::uint8_t* f = extra + pos;
            std::size_t left = size;
            auto take = [&](std::uint64_t& value) {
                if (left < 8) return false;
                value = le64(f);
                f += 8;
                left -= 8;
                return true;
            };
            if ((need_usize && !take(entry.uncompressed_size)) || (need_csize && !take(entry.compressed_size)) ||
                (need_offset && !take(entry.local_header_offset))) {
                return fail("invalid ZIP64 extra field");
            }
            return {};
        }
        pos += size;
    }
    if (need_usize || need_csize || need_offset) return fail("missing ZIP64 extra field");
    return {};
}

// Where an entry's data starts, from its local header; fails when the header
// or the data cannot be found.
Result<std::uint64_t> locate_data(ByteSource& source, const ZipEntry& entry) {
    const std::uint64_t size = source.size();
    if (entry.local_header_offset > size || size - entry.local_header_offset < local_header_size) {
        return fail("local file header lies outside the file");
    }
    std::array<std::uint8_t, local_header_size> h{};
    if (auto st = source.read_at(entry.local_header_offset, h.data(), h.size()); !st) {
        return std::move(st).take_error();
    }
    if (le32(h.data()) != sig_local) return fail("invalid local file header signature");
    const std::uint64_t data_offset = entry.local_header_offset + local_header_size + le16(h.data() + 26) +
                                      le16(h.data() + 28);
    if (data_offset > size || size - data_offset < entry.compressed_size) {
        return fail("entry data lies outside the file");
    }
    return data_offset;
}

// Refuses an archive in which two entries share bytes, or an entry reaches
// into the central directory and the end records: such an archive unpacks
// the same data many times over (a "zip bomb"), and no archiver writes one.
// An entry occupies its local header and its compressed data. Entries whose
// header or data cannot be found (`no_data`) are left to open_entry, which
// refuses them in their turn.
Status check_entries_apart(const std::vector<ZipEntry>& entries, const std::vector<std::uint64_t>& data_offsets,
                           const EndRecord& end) {
    struct Span {
        std::uint64_t begin, end;
        std::size_t index;  // the entry's; npos for the directory
    };
    constexpr std::size_t directory = std::numeric_limits<std::size_t>::max();
    std::vector<Span> spans;
    spans.reserve(entries.size() + 1);
    spans.push_back({end.directory_offset, end.end, directory});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (data_offsets[i] == no_data) continue;
        spans.push_back({entries[i].local_header_offset, data_offsets[i] + entries[i].compressed_size, i});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.index < b.index;
    });
    // Sorted by their start, spans are apart when each starts at or behind
    // the furthest end before it.
    const Span* furthest = nullptr;
    for (const Span& span : spans) {
        if (furthest && span.begin < furthest->end) {
            if (furthest->index == directory || span.index == directory) {
                const std::size_t entry = furthest->index == directory ? span.index : furthest->index;
                return fail("entry #" + std::to_string(entry) + " overlaps the central directory");
            }
            const auto [first, second] = std::minmax(furthest->index, span.index);
            return fail("entries #" + std::to_string(first) + " and #" + std::to_string(second) + " overlap");
        }
        if (!furthest || span.end > furthest->end) furthest = &span;
    }
    return {};
}

}  // namespace

std::string decode_entry_name(std::string_view raw, bool utf8_flag) {
    if (utf8_flag) return text::to_valid_utf8(raw);
    std::string out;
    out.reserve(raw.size());
    for (const char ch : raw) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            text::append_utf8(out, cp437_high[b - 0x80]);
        }
    }
    return out;
}

Result<ZipArchive> ZipArchive::open(std::unique_ptr<ByteSource> source) {
    auto end = find_end_record(*source);
    if (!end) return std::move(end).take_error();

    std::vector<std::uint8_t> dir(static_cast<std::size_t>(end->directory_size));
    if (auto st = source->read_at(end->directory_offset, dir.data(), dir.size()); !st) {
        return std::move(st).take_error();
    }

    ZipArchive archive(std::move(source));
    archive.entries_.reserve(static_cast<std::size_t>(end->entries));
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < end->entries; ++i) {
        if (dir.size() - pos < central_header_size || le32(dir.data() + pos) != sig_central) {
            return fail("invalid central directory entry #" + std::to_string(i));
        }
        const std::uint8_t* h = dir.data() + pos;
        const std::size_t name_len = le16(h + 28);
        const std::size_t extra_len = le16(h + 30);
        const std::size_t comment_len = le16(h + 32);
        const std::size_t record = central_header_size + name_len + extra_len + comment_len;
        if (dir.size() - pos < record) return fail("invalid central directory entry #" + std::to_string(i));

        ZipEntry entry;
        entry.flags = le16(h + 8);
        entry.method = le16(h + 10);
        entry.crc32 = le32(h + 16);
        entry.compressed_size = le32(h + 20);
        entry.uncompressed_size = le32(h + 24);
        entry.local_header_offset = le32(h + 42);
        entry.made_by = le16(h + 4);
        entry.external_attributes = le32(h + 38);
        entry.raw_name.assign(reinterpret_cast<const char*>(h + central_header_size), name_len);
        entry.name = decode_entry_name(entry.raw_name, (entry.flags & 0x0800) != 0);
        if (auto st = apply_zip64_extra(entry, h + central_header_size + name_len, extra_len,
                                        entry.uncompressed_size == 0xFFFFFFFF, entry.compressed_size == 0xFFFFFFFF,
                                        entry.local_header_offset == 0xFFFFFFFF);
            !st) {
            return fail(st.error() + " in central directory entry #" + std::to_string(i));
        }
        archive.entries_.push_back(std::move(entry));
        pos += record;
    }
    // Each entry's local header is read once, here.
    archive.data_offsets_.reserve(archive.entries_.size());
    for (const ZipEntry& entry : archive.entries_) {
        auto data = locate_data(*archive.source_, entry);
        archive.data_offsets_.push_back(data ? *data : no_data);
    }
    if (auto st = check_entries_apart(archive.entries_, archive.data_offsets_, *end); !st) {
        return std::move(st).take_error();
    }
    return archive;
}

Result<std::unique_ptr<EntryReader>> ZipArchive::open_entry(std::size_t index) {
    if (index >= entries_.size()) return fail("no such entry");
    const ZipEntry& entry = entries_[index];
    if (entry.encrypted()) return fail("entry is encrypted and no password was given");
    const Method* method = find_method(entry.method);
    if (!method) return fail("unsupported compression method " + std::to_string(entry.method));

    std::uint64_t data_offset = data_offsets_[index];
    if (data_offset == no_data) {
        // Not found when the archive was opened: this says why.
        auto located = locate_data(*source_, entry);
        if (!located) return std::move(located).take_error();
        data_offset = *located;
    }
    if (entry.method == 0 && entry.compressed_size != entry.uncompressed_size) {
        return fail("stored entry sizes differ");
    }

    auto reader = std::make_unique<ZipEntryReader>(*source_, entry, data_offset);
    if (auto st = reader->init(*method); !st) return std::move(st).take_error();
    return std::unique_ptr<EntryReader>(std::move(reader));
}

}  // namespace orvane::archive
