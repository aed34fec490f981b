/*
 * Passes the process arguments on and returns the result as exit status.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { return folio_harbor::run::run(argc, argv); }
