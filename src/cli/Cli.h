#pragma once

#include "cli/Arguments.h"

// The command line: `postloom [--data DIR] COMMAND [ARGS]` runs one command without a
// display and exits; without a command the program opens its window.
namespace Cli {

// True when the invocation asks for the window (no command, no usage error).
bool wantsWindow(const Invocation &invocation);

// Runs the command of `invocation` and returns the process exit code. Needs a
// QCoreApplication; never creates a widget.
int run(const Invocation &invocation);

// The usage text of every command (Chinese, an English line under each).
QString usage();

} // namespace Cli
