/* Another program's window from which files are dragged: a GTK drag source offering the paths
   given on the command line as a text/uri-list, at a fixed place of the screen.
   Usage: drag_source X Y FILE...   Prints "ready" once the window is on screen. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static char** uris;

static void data_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* sel, guint info, guint time,
                     gpointer data) {
  (void)w, (void)c, (void)info, (void)time, (void)data;
  gtk_selection_data_set_uris(sel, uris);
}

static gboolean mapped(GtkWidget* w, GdkEvent* e, gpointer data) {
  (void)w, (void)e, (void)data;
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) return 2;
  int n = argc - 3;
  uris = g_new0(char*, n + 1);
  for (int i = 0; i < n; i++) uris[i] = g_filename_to_uri(argv[i + 3], NULL, NULL);

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(win), 200, 200);
  gtk_window_move(GTK_WINDOW(win), atoi(argv[1]), atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
  gtk_container_add(GTK_CONTAINER(win), box);
  GtkTargetEntry targets[] = {{(char*)"text/uri-list", 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(data_get), NULL);
  g_signal_connect(win, "map-event", G_CALLBACK(mapped), NULL);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
