/*
 * Passes the command line to run_main and returns its result as the exit code.
 */
#include "app/Runner.hpp"

int main(int argc, char** argv) {
    return vezu::app::run_main(argc, argv);
}
