// Start-up: the steps between the application object and the message loop,
// in the program's order. main() and the tests run this one routine.
#pragma once

// Sets the application title, creates the frame window, makes it the main
// window and shows it, then creates the photo window and the about window.
void StartUp();
