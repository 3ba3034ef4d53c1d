/*
 * Reads and writes files through POSIX descriptors, and refuses folders, FIFOs, devices and
 * sockets with a readable reason. Reading and opening for output share one pattern: look at the
 * path with stat, open without blocking, then check the opened descriptor again with fstat, since
 * the path may have changed in between. OutputFile then wraps the descriptor in a stdio stream and
 * remembers the first failure, which close reports. Functions here return errors as text and leave
 * it empty on success.
 */
#include "platform/core/Files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace vezu {

namespace {

// Closes a descriptor at the end of a scope unless it was handed on.
class Descriptor {
public:
    // Takes ownership of `fd`; a negative value, as a failed open returns, is accepted and never
    // closed.
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Gives up ownership without closing, for when something else will close the descriptor.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string errno_text(int err) {
    return std::strerror(err);
}

// The path with every link resolved, or "" with `err` set.
std::string resolved(const std::string& path, int& err) {
    // With a null buffer realpath allocates the result itself, so it has to be released with free.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        err = errno;
        return {};
    }
    return real.get();
}

// Both paths must already be resolved, as this only compares text. The '/' after the prefix
// matters: for the folder "/data/a", "/data/a/x" is inside but "/data/ab/x" is not, and neither is
// the folder itself. "/" is handled first because it already ends in the separator.
bool inside(const std::string& file, const std::string& folder) {
    if (folder == "/") return true;
    return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
           file[folder.size()] == '/';
}

// Only whole multiples of 1048576 are shown as MiB: 2097152 gives "2 MiB", 1500000 gives "1500000
// bytes".
std::string size_text(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Why a file of `mode` is not read, or "" for a regular file.
std::string not_read_because(unsigned mode) {
    const std::string kind = non_regular_kind(mode);
    if (kind.empty()) return {};
    return kind == "a folder" ? "is a folder, expected a file" : "is " + kind + ", expected a regular file";
}

// Why a file of `mode` is not written to, or "" for a regular file.
std::string not_written_because(unsigned mode) {
    const std::string kind = non_regular_kind(mode);
    return kind.empty() ? std::string() : "is " + kind + ", not a regular file";
}

}  // namespace

// The empty string means a regular file; callers rely on that to tell acceptance from refusal. The
// texts are parts of a sentence, and not_read_because compares against "a folder" literally, so
// change both together.
std::string non_regular_kind(unsigned mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// With an empty `root` the path is opened as given; otherwise both are resolved and the file must
// lie below the root. `bytes` is filled only on success and is empty after any failure.
bool read_regular_file(const std::string& path, std::string& bytes, std::string& error,
                       const std::string& root, std::size_t max_bytes) {
    bytes.clear();
    error.clear();
    std::string open_path = path;
    // O_NONBLOCK keeps the open from waiting on a FIFO that appears after the look; O_NOCTTY keeps
    // a terminal from becoming the controlling one.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!root.empty()) {
        int err = 0;
        const std::string real_root = resolved(root, err);
        if (real_root.empty()) {
            error =
                "cannot read the file: its folder " + root + " cannot be resolved (" + errno_text(err) + ")";
            return false;
        }
        const std::string real = resolved(path, err);
        if (real.empty()) {
            error = "cannot read the file (" + errno_text(err) + ")";
            return false;
        }
        if (!inside(real, real_root)) {
            error = "leads outside the content folder (to " + real + ")";
            return false;
        }
        // The resolved name, opened without following a link put there since.
        open_path = real;
        flags |= O_NOFOLLOW;
    }
    // Looked at first so that a device is never opened at all; what was opened is checked again.
    struct stat st;
    // A failing stat is not reported here: the open below fails for the same path and supplies the
    // reason.
    if (::stat(open_path.c_str(), &st) == 0) {
        error = not_read_because(st.st_mode);
        if (!error.empty()) return false;
    }
    Descriptor fd(::open(open_path.c_str(), flags));
    if (fd.get() < 0) {
        error = "cannot read the file (" + errno_text(errno) + ")";
        return false;
    }
    if (::fstat(fd.get(), &st) != 0) {
        error = "cannot read the file (" + errno_text(errno) + ")";
        return false;
    }
    error = not_read_because(st.st_mode);
    if (!error.empty()) return false;
    // Checked before the reserve, so the reported size cannot ask for more memory than the limit
    // allows.
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
        error = "is larger than " + size_text(max_bytes);
        return false;
    }
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the file (" + errno_text(errno) + ")";
            bytes.clear();
            return false;
        }
        // The end is where read returns 0, not where st_size said, so a file that changed size is
        // read as it now is.
        if (n == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
            error = "is larger than " + size_text(max_bytes);
            bytes.clear();
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// ---- OutputFile ------------------------------------------------------------------------------

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), error_(std::move(other.error_)) {}

// The file held so far is closed first and its error is dropped; call close beforehand if that
// result matters.
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        std::string ignored;
        close(ignored);
        file_ = std::exchange(other.file_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

// Closes a file still open but cannot report a failure, so a caller who needs to know the data was
// written calls close itself.
OutputFile::~OutputFile() {
    std::string ignored;
    close(ignored);
}

// Any file already open is closed and its remembered error cleared, so the object can be reused.
// On failure it holds no file, and the local descriptor closes itself on every early return.
bool OutputFile::open(const std::string& path, Mode mode, std::string& error) {
    std::string ignored;
    close(ignored);
    error_.clear();
    error.clear();
    struct stat st;
    // A FIFO or a device at the path is never opened: opening one may wait or act on the device.
    if (::stat(path.c_str(), &st) == 0) {
        error = not_written_because(st.st_mode);
        if (!error.empty()) return false;
    }
    // O_TRUNC is left out on purpose: truncating waits until the descriptor has been checked. With
    // O_EXCL, create_new fails if anything exists at the path.
    int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (mode == Mode::append) flags |= O_APPEND;
    if (mode == Mode::create_new) flags |= O_EXCL;
    Descriptor fd(::open(path.c_str(), flags, 0666));
    if (fd.get() < 0) {
        // A FIFO put there since the look, with nobody reading it.
        error = errno == ENXIO ? std::string("is a FIFO, not a regular file") : errno_text(errno);
        return false;
    }
    if (::fstat(fd.get(), &st) != 0) {
        error = errno_text(errno);
        return false;
    }
    error = not_written_because(st.st_mode);
    if (!error.empty()) return false;
    // Emptied only once it is known to be a regular file.
    if (mode == Mode::replace && st.st_size > 0 && ::ftruncate(fd.get(), 0) != 0) {
        error = errno_text(errno);
        return false;
    }
    // Non-blocking mode was only needed for the open; the stream gets an ordinary blocking
    // descriptor.
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status >= 0) ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
    // On a descriptor, "w" does not truncate, so the emptying above is the only one.
    file_ = ::fdopen(fd.get(), mode == Mode::append ? "a" : "w");
    if (file_ == nullptr) {
        error = errno_text(errno);
        return false;
    }
    // From here the stream owns the descriptor and fclose closes it; without the release it would
    // be closed twice.
    fd.release();
    return true;
}

// Keeps the first failure, since later ones are often its consequences. Callers set errno to 0
// before the operation, so a stale value is not taken for the reason.
void OutputFile::note_failure() {
    if (error_.empty()) error_ = errno != 0 ? errno_text(errno) : "a write failed";
}

// Does nothing without an open file. Data is buffered, so a full disk may only show up in flush or
// close.
void OutputFile::write(std::string_view data) {
    if (file_ == nullptr || data.empty()) return;
    errno = 0;
    if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) note_failure();
}

bool OutputFile::flush() {
    if (file_ == nullptr) return !failed();
    errno = 0;
    if (std::fflush(file_) != 0) note_failure();
    return !failed();
}

// setvbuf has to come before any other operation on the stream, so call this right after open.
void OutputFile::set_buffer(std::size_t bytes) {
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IOFBF, bytes);
}

bool OutputFile::close(std::string& error) {
    if (file_ != nullptr) {
        errno = 0;
        // Catches an error the stream has flagged even if no call here noted it; errno is 0 at
        // this point, so the text is then the general one.
        if (std::ferror(file_) != 0) note_failure();
        errno = 0;
        if (std::fflush(file_) != 0) note_failure();
        errno = 0;
        if (std::fclose(file_) != 0) note_failure();
        file_ = nullptr;
    }
    // The error outlives the close, so a second close reports the same result until the next open
    // clears it.
    error = error_;
    return error_.empty();
}

// Tries out whether `path` can be written, without changing the contents of an existing file: that
// one is opened without truncation. A missing file is created and removed again, which also tests
// the folder.
bool check_output_file(const std::string& path, std::string& error) {
    error.clear();
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        error = not_written_because(st.st_mode);
        if (!error.empty()) return false;
        Descriptor fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (fd.get() < 0) {
            error = errno == ENXIO ? std::string("is a FIFO, not a regular file") : errno_text(errno);
            return false;
        }
        if (::fstat(fd.get(), &st) == 0) error = not_written_because(st.st_mode);
        return error.empty();
    }
    // O_EXCL ensures that the file unlinked below is the one created here, not one that appeared
    // since the stat.
    Descriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.get() < 0) {
        error = errno_text(errno);
        return false;
    }
    ::unlink(path.c_str());
    return true;
}

// The result of write is not checked here because close reports its failure too, along with errors
// that only surface on flushing.
bool write_whole_file(const std::string& path, std::string_view text, OutputFile::Mode mode,
                      std::string& error) {
    OutputFile out;
    if (!out.open(path, mode, error)) return false;
    out.write(text);
    return out.close(error);
}

std::string current_folder(std::string& error) {
    error.clear();
    // Called with a null buffer and size 0, getcwd allocates as much as the path needs, to be
    // released with free.
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) {
        error = errno_text(errno);
        return {};
    }
    return cwd.get();
}

}  // namespace vezu
