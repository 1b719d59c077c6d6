#pragma once
// Random access to the bytes of an archive: a file on disk or a buffer in
// memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "common/result.hpp"
#include "platform/file.hpp"

namespace orvane::archive {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly `count` bytes at `offset`, or fails with a text.
    virtual Status read_at(std::uint64_t offset, void* out, std::size_t count) = 0;
};

// An archive file opened for reading; closed when destroyed.
class FileSource final : public ByteSource {
public:
    // Fails with the system's description of the error.
    static Result<std::unique_ptr<FileSource>> open(const std::filesystem::path& path);

    std::uint64_t size() const override { return size_; }
    Status read_at(std::uint64_t offset, void* out, std::size_t count) override;

private:
    explicit FileSource(platform::InputFile file) : file_(std::move(file)), size_(file_.length().value_or(0)) {}
    platform::InputFile file_;
    std::uint64_t size_;
};

// An archive held in memory (the bytes must outlive the source).
class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    Status read_at(std::uint64_t offset, void* out, std::size_t count) override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace orvane::archive
