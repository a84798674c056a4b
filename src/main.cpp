/*
 * Entry point that returns whatever the shell's run function returns.
 */
#include "shell/startup.hpp"

int main() { return brelto::shell::run(); }
