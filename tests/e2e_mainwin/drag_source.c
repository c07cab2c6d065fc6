/* Another program's window from which files are dragged: a GTK drag source offering the paths
   given on the command line as a text/uri-list, at a fixed place of the screen.
   Usage: drag_source X Y FILE...   Prints "ready" once the window is on screen. */
#include <gtk/gtk.h>

#include "../support/dnd_window.h"

static char** uris;

static void data_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* sel, guint info, guint time,
                     gpointer data) {
  (void)w, (void)c, (void)info, (void)time, (void)data;
  gtk_selection_data_set_uris(sel, uris);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) return 2;
  int n = argc - 3;
  uris = g_new0(char*, n + 1);
  for (int i = 0; i < n; i++) uris[i] = g_filename_to_uri(argv[i + 3], NULL, NULL);

  GtkWidget* box = dnd_window("drag source", "files", argv[1], argv[2]);
  GtkTargetEntry targets[] = {{(char*)"text/uri-list", 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(data_get), NULL);
  gtk_widget_show_all(gtk_widget_get_toplevel(box));
  gtk_main();
  return 0;
}
