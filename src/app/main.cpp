#include "app/Runner.hpp"

// Reads the command line and does what it asks: play (headless or in a window), export a cue, or
// write the content schemas.
int main(int argc, char** argv) {
    using vezu::app::RunOptions;
    RunOptions options;
    if (auto status = vezu::app::parse_command_line(argc, argv, options)) return *status;
    switch (options.mode()) {
        case RunOptions::Mode::export_cue:
            return vezu::app::run_cue_export(options);
        case RunOptions::Mode::export_schemas:
            return vezu::app::run_schema_export(options);
        case RunOptions::Mode::play:
            break;
    }
    return vezu::app::run(options);
}
