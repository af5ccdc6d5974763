/*
 * Runs the tape tool on the command line, writing to stdout and stderr.
 */
#include "tape_tool.h"

#include <cstdio>

int main(int argc, char** argv) { return kite::tape_tool::run(argc, argv, stdout, stderr); }
