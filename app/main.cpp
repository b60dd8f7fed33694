// Tavrel's start-up: the application, its title, the main window, the message loop.
#include <windows.h>

#include "ui/main_window.h"
#include "vcl/window/application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    using vcl::Application;
    try {
        Application.Initialize();
        Application.SetTitle("Tavrel");
        Application.CreateForm(frm_autoinc_fixer);
        Application.Run(showCommand);
    } catch (...) {
        // Start-up failed (no COM, no window): say so, in the same box as every other error.
        Application.HandleException(std::current_exception());
        return 1;
    }
    return 0;
}
