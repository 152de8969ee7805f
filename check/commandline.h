#pragma once

// The program's command line when it has arguments: "--help", "--version", or "check ..." (a
// check run without any window, display, session bus or settings store). Anything else is a
// usage error. Returns the exit status: 0, 1 or 2 from a check, 64 for a usage error.
[[nodiscard]] int RunCommandLine(int argc, char** argv);
