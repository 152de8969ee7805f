#pragma once

// The program's command line when it has arguments: "--help", "--version", "check ..." or
// "respond ...", each run without any window, display, session bus or settings store. Anything
// else is a usage error. Returns the exit status: the command's, or 64 for a usage error.
[[nodiscard]] int RunCommandLine(int argc, char** argv);
