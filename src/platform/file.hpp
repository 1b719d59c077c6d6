#pragma once
// Files as the launcher reads and writes them: a file open for reading (in
// order or at offsets), a file open for writing that can be committed over
// its target in one step, the one safe way to replace a file's content, and
// a private folder for downloads. Every error is the system's reason, as
// "{text} (os error {n})". Implemented for POSIX systems in file_posix.cpp.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.hpp"

namespace orvane::platform {

// A file open for reading; closed when destroyed.
class InputFile {
public:
    // Opens the file. A folder is refused (the system's "is a directory").
    static Result<InputFile> open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The length the file had when it was opened, for a regular file; none
    // for what has no length of its own (a pipe, a device).
    std::optional<std::uint64_t> length() const noexcept { return length_; }

    // Reads up to `count` bytes from where the last read ended; 0 at the end.
    Result<std::size_t> read(void* out, std::size_t count);
    // Reads up to `count` bytes from `offset`; 0 at the end. The position of
    // `read` does not move.
    Result<std::size_t> read_at(std::uint64_t offset, void* out, std::size_t count);

private:
    explicit InputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;  // the system's handle: a descriptor on POSIX
    std::optional<std::uint64_t> length_;
};

// A file open for writing; closed when destroyed, which neither removes nor
// renames it.
class OutputFile {
public:
    // Creates the file, or empties the one there (a new file gets the
    // usual permissions).
    static Result<OutputFile> create(const std::filesystem::path& path);
    // Creates a new file that only this user may read and write; fails when
    // anything is already there.
    static Result<OutputFile> create_private(const std::filesystem::path& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    const std::filesystem::path& path() const noexcept { return path_; }
    bool is_open() const noexcept { return handle_ >= 0; }

    // Writes all of `bytes`, going on after short writes.
    Status write(std::string_view bytes);
    // Sets the file's permissions to exactly these.
    Status set_permissions(std::filesystem::perms permissions);
    // Commits what was written: flushes it to disk, renames the file over
    // `target` (replacing what is there) and makes the rename durable, then
    // closes the file. On failure the file is still open under its own name
    // and `target` is as it was. Once the rename is done nothing can take
    // the bytes back, so what closing says after it is not a failure.
    Status commit(const std::filesystem::path& target);
    // Closes the file; its error is the last word on the writes.
    Status close();

private:
    friend Status replace_file_contents(const std::filesystem::path& target, std::string_view bytes);
    OutputFile(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_ = -1;  // the system's handle: a descriptor on POSIX
    std::filesystem::path path_;
};

// Replaces the file's content with `bytes` so that no reader ever sees a
// partial document: the bytes go to a temporary file, which is committed
// over the file. When `target` is a symbolic link (or a chain of them) the
// file it finally names is replaced and the link stays. The temporary file
// lies beside that file and is named after the target: "." + the target's
// name + "." + six letters or digits; it is locked while the replacement
// runs. A new file gets the usual permissions, an existing one keeps its
// own. On failure the file keeps its old content and the temporary file is
// removed.
Status replace_file_contents(const std::filesystem::path& target, std::string_view bytes);

// Removes what replacements of `target` left behind when they were stopped
// before their rename (a killed process): the regular files named as above
// in the folder where replacements of `target` put them, unless a running
// replacement holds one locked. Nothing else is touched. Best effort: what
// cannot be removed now is left for the next call.
void remove_leftover_replacements(const std::filesystem::path& target);

// A new folder below `parent`, named `prefix` and six letters or digits,
// that only this user may enter, so that nobody else can change what is
// put into it.
Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace orvane::platform
