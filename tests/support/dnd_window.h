/* The other program's window in the drag-and-drop tests: a small GTK window at a fixed place of
   the screen holding a label in an event box (the drag's source or its target), which prints
   "ready" once the window is on screen. */
#pragma once
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static gboolean dnd_window_mapped(GtkWidget* w, GdkEvent* e, gpointer data) {
  (void)w, (void)e, (void)data;
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

/* The window titled `title` at the screen point (x, y), given as text from the command line;
   answers its event box. Show it with gtk_widget_show_all(gtk_widget_get_toplevel(box)). */
static GtkWidget* dnd_window(const char* title, const char* label, const char* x, const char* y) {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), title);
  gtk_window_set_default_size(GTK_WINDOW(win), 200, 200);
  gtk_window_move(GTK_WINDOW(win), atoi(x), atoi(y));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(label));
  gtk_container_add(GTK_CONTAINER(win), box);
  g_signal_connect(win, "map-event", G_CALLBACK(dnd_window_mapped), NULL);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  return box;
}
