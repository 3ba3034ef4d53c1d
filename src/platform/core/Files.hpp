#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace vezu {

// Every file the game reads or writes is outside input: it may be a link, a FIFO, a device or
// another program's file. These open it without ever blocking and check what was opened (never
// the name before opening it), so a FIFO nobody writes to cannot hold the game and nothing is
// written into a device.

// The largest file read whole: content, scripts, fonts, sound files.
inline constexpr std::size_t kMaxReadBytes = std::size_t{64} << 20;

// "a FIFO", "a folder", "a character device", ... for a file mode that is not a regular file;
// "" for a regular file.
std::string non_regular_kind(unsigned mode);

// Reads `path` whole. It must be a regular file of at most `max_bytes`; with `root`, it must also
// lie inside that folder once every link is resolved. False with `error` set to the reason, to
// follow the file's name: "is a FIFO, expected a regular file", "leads outside the content folder
// (to /etc/passwd)", "is larger than 64 MiB", "cannot read the file (No such file or directory)".
bool read_regular_file(const std::string& path, std::string& bytes, std::string& error,
                       const std::string& root = "", std::size_t max_bytes = kMaxReadBytes);

// A file written by the run (a trace, a dump, a picture, a recording). Only a regular file is
// written: a FIFO, a device or a folder at the path is refused at open, without waiting for a
// reader. Every write is checked; `close` says whether all of it reached the file.
class OutputFile {
public:
    enum class Mode {
        replace,     // a new or emptied file
        append,      // written after what the file holds
        create_new,  // only a file that does not exist yet: nothing is overwritten
    };

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    ~OutputFile();

    // False with `error` set ("is a FIFO, not a regular file", "Permission denied", "File exists").
    bool open(const std::string& path, Mode mode, std::string& error);
    bool is_open() const { return file_ != nullptr; }
    // Buffered; a failure is kept for `close` (and `failed`).
    void write(std::string_view data);
    // Hands what the buffer holds to the file; false once anything failed.
    bool flush();
    bool failed() const { return !error_.empty(); }
    // Why a write failed; "" while none has.
    const std::string& error() const { return error_; }
    // Ends writing; false when any write, the flush or the close failed, with `error` saying why
    // ("No space left on device"). A closed file closes again as a success.
    bool close(std::string& error);
    // For writers that take a stream (the picture encoder); their failures show in `close`.
    std::FILE* stream() const { return file_; }
    void set_buffer(std::size_t bytes);

private:
    void note_failure();

    std::FILE* file_ = nullptr;
    std::string error_;
};

// Whether `path` could be opened for writing, leaving a file that exists as it was and making
// none: a refused run must not empty last run's output. False with `error` set as `open` does.
bool check_output_file(const std::string& path, std::string& error);

// Writes `text` as the whole file (or after what it holds, or only as a new file). False with
// `error` set when it cannot be opened or any of it could not be written.
bool write_whole_file(const std::string& path, std::string_view text, OutputFile::Mode mode,
                      std::string& error);

// The current folder, or "" with `error` set when it cannot be had (it was deleted); never
// throws.
std::string current_folder(std::string& error);

}  // namespace vezu
