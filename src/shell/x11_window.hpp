#pragma once
// What the shell asks the X server directly about its windows: whether a hidden toplevel is
// really off the screen (its window-manager frame unmapped too), whether a compositing manager
// runs, and the input of windows the window manager does not handle. Main thread only.
#include <gtk/gtk.h>

namespace cvl::shell::x11 {

// True when neither the window nor the frame the window manager gave it is mapped.
bool toplevel_unmapped(GtkWidget* toplevel);

// One frame of the primary monitor in milliseconds when a compositing manager runs, else 0.
int compositor_frame_ms();

// Moves the keyboard focus to an unmanaged window (no window manager gives it one) and takes the
// keyboard and the pointer for it. Answers whether the seat grab succeeded.
bool take_input(GtkWidget* toplevel);
void release_input();

// From now on every dialog of this process (message dialogs, file choosers and the questions those
// ask) takes the keyboard focus when it is shown:
// through the window manager where one runs, directly where none does, where a dialog would
// otherwise never hear a key. Installed once, at start.
void focus_dialogs_when_shown();

}  // namespace cvl::shell::x11
