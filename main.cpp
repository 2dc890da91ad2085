/*
 * Runs the program through start_program and returns its result as the exit status.
 */
#include "frame/program.h"

int main() { return easter::start_program(); }
