#pragma once

#include <QApplication>

#include <memory>

// The application object for the window. Without a usable display it prints one line on
// standard error saying so and ends the process with status 1, instead of the platform's abort;
// what the platform said while it looked for a display is then left out. With a display, those
// messages go on to the usual output. A desktop scale between whole numbers is rounded to one
// (1.5 to 1, 1.75 to 2); the fonts still follow the desktop's dots per inch.
[[nodiscard]] std::unique_ptr<QApplication> MakeWindowApplication(int& argc, char** argv);
