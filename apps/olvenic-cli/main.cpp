/*
 * Passes the process arguments on and returns cli_run's status unchanged.
 */
#include "apps/olvenic-cli/cli.hpp"

int main(int argc, char** argv) { return olv::cli_process_main(argc, argv); }
