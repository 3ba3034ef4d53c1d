// scripts/bench-table.py, make bench's table of goals, on a small results file.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/VezuProcess.hpp"

namespace vezu {
namespace {

namespace fs = std::filesystem;

// Three repetitions of BM_Seq/3000 whose last run meets the goal but whose median does not; a
// benchmark whose name starts like another's; a time in microseconds against a goal in
// milliseconds; a run that failed.
constexpr const char* kResults = R"({"benchmarks": [
  {"name": "BM_Seq/3000/manual_time", "run_name": "BM_Seq/3000/manual_time", "run_type": "iteration",
   "ns_per_resume": 40.0, "real_time": 1, "time_unit": "us"},
  {"name": "BM_Seq/3000/manual_time", "run_name": "BM_Seq/3000/manual_time", "run_type": "iteration",
   "ns_per_resume": 35.0, "real_time": 1, "time_unit": "us"},
  {"name": "BM_Seq/3000/manual_time", "run_name": "BM_Seq/3000/manual_time", "run_type": "iteration",
   "ns_per_resume": 20.0, "real_time": 1, "time_unit": "us"},
  {"name": "BM_Seq/3000/manual_time_mean", "run_name": "BM_Seq/3000/manual_time", "run_type": "aggregate",
   "aggregate_name": "mean", "ns_per_resume": 31.7, "real_time": 1, "time_unit": "us"},
  {"name": "BM_Seq/3000/manual_time_median", "run_name": "BM_Seq/3000/manual_time", "run_type": "aggregate",
   "aggregate_name": "median", "ns_per_resume": 35.0, "real_time": 1, "time_unit": "us"},
  {"name": "BM_Enemy/2000", "run_name": "BM_Enemy/2000", "run_type": "iteration", "ratio": 1.01,
   "real_time": 1, "time_unit": "us"},
  {"name": "BM_Build/0/real_time", "run_name": "BM_Build/0/real_time", "run_type": "iteration",
   "real_time": 42000.0, "time_unit": "us"},
  {"name": "BM_Bot", "run_name": "BM_Bot", "run_type": "iteration", "error_occurred": true,
   "error_message": "no heroine", "x_real_time": 5000.0}
]})";

// Goals that pair with the runs above: BM_Enemy/200 is only a prefix of the name BM_Enemy/2000,
// BM_Build/0 is asked for once with a figure its run has and once with one it lacks, and BM_Phys
// has neither a run nor a limit.
constexpr const char* kGoals = R"({"goals": [
  {"benchmark": "BM_Seq/3000", "figure": "ns_per_resume", "max": 30},
  {"benchmark": "BM_Enemy/200", "figure": "ratio", "max": 1.15},
  {"benchmark": "BM_Build/0", "figure": "real_time", "unit": "ms", "max": 50},
  {"benchmark": "BM_Build/0", "figure": "x_real_time", "min": 1000},
  {"benchmark": "BM_Bot", "figure": "x_real_time", "min": 1000},
  {"benchmark": "BM_Phys", "figure": "ratio"}
]})";

// Gives each test an empty directory for the input files and the script's output, and removes it
// afterwards. A test writes its two files first, then calls table with their names.
struct BenchTableTest : ::testing::Test {
    // The process id keeps test processes that run at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("vezu-bench-table-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary stream closes at the end of the statement, so the text is on file before the
    // script is started.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    // The table's output and exit status.
    std::pair<std::string, int> table(const std::string& results, const std::string& goals) {
        const fs::path out = dir / "out.txt";
        // Standard output is redirected first and standard error then follows it, so an error
        // message lands in the same text the tests search.
        const std::string cmd =
            "/usr/bin/python3 " + test::shell_quoted(VEZU_SOURCE_DIR "/scripts/bench-table.py") + " " +
            test::shell_quoted((dir / results).string()) + " " + test::shell_quoted((dir / goals).string()) +
            " >" + test::shell_quoted(out.string()) + " 2>&1";
        const int raw = std::system(cmd.c_str());
        // A status of -1 means the shell did not exit normally, which keeps it apart from the
        // script's own exit codes.
        return {test::read_file(out), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    }
    // Finds the first line that starts with the given name and contains the figure, or returns an
    // empty string. The added spaces make both match as whole words: "BM_Enemy/200" does not match
    // a row for BM_Enemy/2000, and "real_time" does not match "x_real_time", which matters for the
    // two BM_Build/0 rows.
    static std::string row_of(const std::string& output, const std::string& start,
                              const std::string& figure) {
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(start + " ", 0) == 0 && line.find(" " + figure + " ") != std::string::npos)
                return line;
        return "";
    }
};

TEST_F(BenchTableTest, EachGoalReadsItsRunAndSaysWhetherItIsMet) {
    write("results.json", kResults);
    write("goals.json", kGoals);
    const auto [output, status] = table("results.json", "goals.json");
    // A goal that is not met still leaves the exit status at 0.
    ASSERT_EQ(status, 0) << output;
    struct Case {
        std::string row;
        std::string figure;
        std::string value;
        std::string state;
    };
    for (const Case& c : {
             // The runs give 40, 35 and 20, so the median 35 is over the limit of 30. The last
             // run, 20, would have met the goal, and the mean would show 31.7. The search is
             // case-sensitive, so " NOT MET" cannot be taken for " met".
             Case{"BM_Seq/3000/manual_time", "ns_per_resume", " 35 ", " NOT MET"},  // the median
             Case{"BM_Enemy/200", "ratio", " - ", " not run"},              // BM_Enemy/2000 is another
             Case{"BM_Build/0/real_time", "real_time", " 42 ms ", " met"},  // converted to the unit
             Case{"BM_Build/0/real_time", "x_real_time", " missing ", " not run"},
             Case{"BM_Bot", "x_real_time", " - ", " not run"},  // it failed: neither met nor missed
             Case{"BM_Phys", "ratio", " - ", " not run"},
         }) {
        const std::string row = row_of(output, c.row, c.figure);
        ASSERT_FALSE(row.empty()) << c.row << " " << c.figure << " in\n" << output;
        EXPECT_NE(row.find(c.value), std::string::npos) << row;
        EXPECT_NE(row.find(c.state), std::string::npos) << row;
    }
    // BM_Build/0 meets its real_time goal, BM_Seq/3000 misses its own, and the other four goals
    // have no usable figure.
    EXPECT_NE(output.find("1 met, 1 not met, 4 not run"), std::string::npos) << output;
}

TEST_F(BenchTableTest, ABadGoalNamesTheFileAndTheField) {
    write("results.json", kResults);
    // The limit is a string where a number belongs, while the benchmark itself does exist in the
    // results.
    write("goals.json", R"({"goals": [{"benchmark": "BM_Seq/3000", "figure": "ratio", "max": "low"}]})");
    const auto [output, status] = table("results.json", "goals.json");
    // Status 2 sets an unusable goals file apart from a table that merely lists missed goals.
    EXPECT_EQ(status, 2);
    EXPECT_NE(output.find("goals.json: goals[0].max: expected a number"), std::string::npos) << output;
}

}  // namespace
}  // namespace vezu
