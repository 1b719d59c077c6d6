// Extraction throughput of the launcher's ZIP extraction against the unzip
// and bsdtar command-line tools, on one Deflate archive of many files
// (about 200 MB) generated here. Each tool unpacks into a fresh folder; the
// best of three runs counts. Usage: bench_archive_extract [work folder]

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/extract.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int file_count = 3000;
constexpr std::size_t noise_bytes = 64 * 1024;
constexpr std::size_t text_bytes = 32 * 1024;
constexpr int runs = 3;

void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

std::string deflate_raw(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Writes the archive: files of pseudo-random bytes and text in 30 folders.
std::uint64_t write_archive(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::string central;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
    std::uint32_t x = 2024;
    for (int i = 0; i < file_count; ++i) {
        std::string data;
        data.reserve(noise_bytes + text_bytes);
        for (std::size_t k = 0; k < noise_bytes; ++k) {
            x = x * 1103515245u + 12345u;
            data += static_cast<char>(x >> 24);
        }
        while (data.size() < noise_bytes + text_bytes) {
            data += "file " + std::to_string(i) + " line " + std::to_string(data.size()) + " of the game build\n";
        }
        total += data.size();
        const std::string name = "Windows64/part" + std::to_string(i % 30) + "/file" + std::to_string(i) + ".bin";
        const std::string comp = deflate_raw(data);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        std::string local;
        put32(local, 0x04034b50); put16(local, 20); put16(local, 0); put16(local, 8);
        put16(local, 0); put16(local, 0x5A21); put32(local, crc);
        put32(local, static_cast<std::uint32_t>(comp.size())); put32(local, static_cast<std::uint32_t>(data.size()));
        put16(local, static_cast<std::uint16_t>(name.size())); put16(local, 0);
        local += name;
        out << local << comp;
        put32(central, 0x02014b50); put16(central, 20); put16(central, 20); put16(central, 0); put16(central, 8);
        put16(central, 0); put16(central, 0x5A21); put32(central, crc);
        put32(central, static_cast<std::uint32_t>(comp.size())); put32(central, static_cast<std::uint32_t>(data.size()));
        put16(central, static_cast<std::uint16_t>(name.size())); put16(central, 0); put16(central, 0);
        put16(central, 0); put16(central, 0); put32(central, 0); put32(central, static_cast<std::uint32_t>(offset));
        central += name;
        offset += local.size() + comp.size();
    }
    std::string end;
    put32(end, 0x06054b50); put16(end, 0); put16(end, 0); put16(end, file_count); put16(end, file_count);
    put32(end, static_cast<std::uint32_t>(central.size())); put32(end, static_cast<std::uint32_t>(offset));
    put16(end, 0);
    out << central << end;
    return total;
}

double best_seconds(const fs::path& dir, const std::function<bool(const fs::path&)>& run) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const auto start = std::chrono::steady_clock::now();
        if (!run(dir)) return -1;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    fs::remove_all(dir);
    return best;
}

std::string shell_quote(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orvane-bench-archive";
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path zip = work / "build.zip";
    std::printf("generating %d files...\n", file_count);
    const std::uint64_t total = write_archive(zip);
    const double archive_mb = static_cast<double>(fs::file_size(zip)) / 1e6;
    const double total_mb = static_cast<double>(total) / 1e6;
    std::printf("archive %.1f MB, %d entries, %.1f MB unpacked\n", archive_mb, file_count, total_mb);

    const double ours = best_seconds(work / "ours", [&](const fs::path& dir) {
        auto st = orvane::archive::extract_nightly_zip(zip, dir, nullptr);
        if (!st) std::fprintf(stderr, "extract failed: %s\n", st.error().c_str());
        return st.ok();
    });
    const double unzip = best_seconds(work / "unzip", [&](const fs::path& dir) {
        return std::system(("unzip -q -o " + shell_quote(zip) + " -d " + shell_quote(dir)).c_str()) == 0;
    });
    const double bsdtar = best_seconds(work / "bsdtar", [&](const fs::path& dir) {
        return std::system(("bsdtar -xf " + shell_quote(zip) + " -C " + shell_quote(dir)).c_str()) == 0;
    });

    auto line = [&](const char* name, double s) {
        if (s < 0) {
            std::printf("%-8s failed or missing\n", name);
        } else {
            std::printf("%-8s %7.3f s  %7.1f MB/s unpacked\n", name, s, total_mb / s);
        }
    };
    line("ours", ours);
    line("unzip", unzip);
    line("bsdtar", bsdtar);
    if (ours > 0 && unzip > 0) std::printf("ours vs unzip:  %.2fx the throughput\n", unzip / ours);
    if (ours > 0 && bsdtar > 0) std::printf("ours vs bsdtar: %.2fx the throughput\n", bsdtar / ours);
    fs::remove_all(work);
    return ours > 0 ? 0 : 1;
}
