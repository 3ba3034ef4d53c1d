/*
 * Drives the file helpers against real directory entries: links, FIFOs, devices, folders, a file
 * over the limit and a deleted working folder. The fixture builds a content root with a file lying
 * just outside it, and removes the whole tree afterwards. Calls that might block on a FIFO run on
 * a second thread under a time limit. Refusals are checked by their message as well as by the
 * result.
 */
#include "platform/core/Files.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>

#include <gtest/gtest.h>

namespace vezu {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vezu-files-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, and base_ can be set
        // only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        root_ = base_ / "content";
        fs::create_directories(root_);
        std::ofstream(base_ / "secret.txt") << "outside";
        std::ofstream(root_ / "good.json") << "{}";
    }
    void TearDown() override {
        // The overload with an error code keeps a failed cleanup from throwing out of the test.
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // Runs `call` with a time limit. A FIFO is kept open for writing meanwhile, so that an
    // implementation that opens or reads it blocks; on a timeout the writer is closed, which
    // ends such a read, and the test fails instead of hanging.
    template <class Call>
    auto without_blocking(const fs::path& fifo, Call call) {
        // On Linux, opening a FIFO with O_RDWR succeeds without waiting for another process at its
        // other end.
        const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        // The async policy forces a thread of its own; a deferred call would not start during
        // wait_for and would count as late.
        auto result = std::async(std::launch::async, call);
        const bool in_time = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Has to come before get(), which waits for the call to finish and would hang on a read
        // that is still blocked.
        if (writer >= 0) ::close(writer);
        EXPECT_TRUE(in_time) << "blocked on " << fifo;
        return result.get();
    }

    fs::path base_, root_;
};

TEST_F(FilesTest, AContentFileMustBeARegularFileInsideItsFolder) {
    fs::create_symlink(root_ / "good.json", root_ / "alias.json");
    fs::create_symlink(base_ / "secret.txt", root_ / "escape.json");
    // The relative target is looked up in the link's own folder, so this link names itself and
    // resolving it never ends.
    fs::create_symlink("loop.json", root_ / "loop.json");
    fs::create_directories(root_ / "folder.json");
    ASSERT_EQ(::mkfifo((root_ / "fifo.json").c_str(), 0600), 0);
    // Eleven bytes, one more than the limit of 10 that the big.json case passes.
    std::ofstream(root_ / "big.json") << std::string(11, ' ');
    struct Case {
        const char* name;
        const char* error;  // "" when it is read
        std::size_t limit = kMaxReadBytes;
    };
    // secret.txt exists and can be read, so both ways out of the root must be refused for where
    // they lead and not as missing files.
    const Case cases[] = {
        {"good.json", ""},
        {"alias.json", ""},
        {"escape.json", "leads outside the content folder (to "},
        {"../secret.txt", "leads outside the content folder (to "},
        {"loop.json", "cannot read the file (Too many levels of symbolic links)"},
        {"folder.json", "is a folder, expected a file"},
        {"fifo.json", "is a FIFO, expected a regular file"},
        {"missing.json", "cannot read the file (No such file or directory)"},
        {"big.json", "is larger than 10 bytes", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes, error;
        const bool read = without_blocking(root_ / "fifo.json", [&] {
            return read_regular_file((root_ / c.name).string(), bytes, error, root_.string(), c.limit);
        });
        EXPECT_EQ(read, std::string(c.error).empty()) << error;
        // rfind at position 0 asks whether the message starts with the text, since the "leads
        // outside" messages go on with a path that changes from run to run. An empty expectation
        // matches any message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        if (read) {
            EXPECT_EQ(bytes, "{}");
        }
    }
}

TEST_F(FilesTest, ADeviceIsNeverReadAsAFile) {
    // Read as a file, the zero device would never end.
    std::string bytes, error;
    EXPECT_FALSE(read_regular_file("/dev/zero", bytes, error));
    EXPECT_EQ(error, "is a character device, expected a regular file");
}

TEST_F(FilesTest, AnOutputIsOnlyEverARegularFile) {
    const fs::path fifo = base_ / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(base_ / "folder");
    struct Case {
        fs::path path;
        const char* error;
    };
    // Linux lets a program open /dev/null and /dev/full for writing, so those two are refused only
    // if the kind of file is looked at.
    const Case cases[] = {
        {fifo, "is a FIFO, not a regular file"},
        {"/dev/null", "is a character device, not a regular file"},
        {"/dev/full", "is a character device, not a regular file"},
        {base_ / "folder", "is a folder, not a regular file"},
        {base_ / "no/such/folder/out.txt", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // The message must be the same in the three modes. A plain exclusive create would report
        // "File exists" for the first four paths and hide what is really there.
        for (auto mode :
             {OutputFile::Mode::replace, OutputFile::Mode::append, OutputFile::Mode::create_new}) {
            std::string error;
            OutputFile out;
            // Nobody reads the FIFO: a blocking open would wait for ever; one held open for
            // writing would make a reader wait too.
            EXPECT_FALSE(without_blocking(fifo, [&] { return out.open(c.path.string(), mode, error); }));
            EXPECT_EQ(error, c.error);
        }
        std::string error;
        EXPECT_FALSE(without_blocking(fifo, [&] { return check_output_file(c.path.string(), error); }));
        EXPECT_EQ(error, c.error);
    }
    struct stat st;
    // lstat looks at the entry itself: a refused output must not have been swapped for a regular
    // file.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still a FIFO";
}

TEST_F(FilesTest, ModesReplaceAppendOrRefuseToOverwrite) {
    const fs::path file = base_ / "out.txt";
    std::string error;
    ASSERT_TRUE(check_output_file(file.string(), error)) << error;
    EXPECT_FALSE(fs::exists(file)) << "a check makes no file";

    std::ofstream(file) << "last run's long text";
    ASSERT_TRUE(check_output_file(file.string(), error)) << error;
    EXPECT_EQ(read_bytes(file), "last run's long text") << "a check leaves the file as it was";

    // The old text has 20 characters. Without truncation, writing "new" over it would leave "newt
    // run's long text".
    ASSERT_TRUE(write_whole_file(file.string(), "new", OutputFile::Mode::replace, error)) << error;
    EXPECT_EQ(read_bytes(file), "new");
    ASSERT_TRUE(write_whole_file(file.string(), "+more", OutputFile::Mode::append, error)) << error;
    EXPECT_EQ(read_bytes(file), "new+more");
    EXPECT_FALSE(write_whole_file(file.string(), "clobbered", OutputFile::Mode::create_new, error));
    EXPECT_EQ(error, "File exists");
    EXPECT_EQ(read_bytes(file), "new+more");
}

TEST_F(FilesTest, AWriteThatDoesNotReachTheDiskIsAFailure) {
    // A file size limit stands in for a full disk: the child's writes past 100 bytes fail.
    const fs::path file = base_ / "full.txt";
    // The size limit holds for a whole process, so it is set in a child and the test runner keeps
    // its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process that writes past the limit; when it is ignored,
        // the write fails with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        OutputFile out;
        // _exit leaves at once, without running the child's copy of the test runner's exit
        // handlers.
        if (!out.open(file.string(), OutputFile::Mode::replace, error)) ::_exit(10);
        // The result of the write is not looked at here: the failure has to show at close at the
        // latest.
        out.write(std::string(4096, 'x'));
        const bool closed = out.close(error);
        ::_exit(!closed && error == "File too large" ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not opened, 11: the failed write was not reported";
}

TEST_F(FilesTest, TheCurrentFolderIsSaidToBeGoneRatherThanThrown) {
    const fs::path gone = base_ / "gone";
    fs::create_directories(gone);
    // The working folder belongs to the whole process, so it is put back before the checks and
    // before other tests run.
    const fs::path before = fs::current_path();
    fs::current_path(gone);
    // Linux allows the folder a process stands in to be removed; asking for its path then fails.
    fs::remove(gone);
    std::string error;
    const std::string folder = current_folder(error);
    fs::current_path(before);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace vezu
