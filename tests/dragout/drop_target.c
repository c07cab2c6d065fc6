/* Another program's window that files are dragged onto: a GTK drop target for text/uri-list at a
   fixed place of the screen. It prints "over" when a drag first moves over it, and for every
   dropped file it reads the file at once and again a little later (as drop targets on X11 often
   do after the drag has ended), printing
     received <path> <size> <sha256>
     read-later <path> <size> <sha256>      or   read-later <path> missing
   Usage: drop_target X Y   Prints "ready" once the window is on screen. */
#include <gtk/gtk.h>
#include <stdio.h>

#include "../support/dnd_window.h"

static void report(const char* what, const char* path) {
  gchar* bytes = NULL;
  gsize size = 0;
  if (!g_file_get_contents(path, &bytes, &size, NULL)) {
    printf("%s %s missing\n", what, path);
  } else {
    gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, (const guchar*)bytes, size);
    printf("%s %s %lu %s\n", what, path, (unsigned long)size, sum);
    g_free(sum);
    g_free(bytes);
  }
  fflush(stdout);
}

static gboolean read_later(gpointer data) {
  gchar** paths = data;
  for (gchar** p = paths; *p; p++) report("read-later", *p);
  g_strfreev(paths);
  return G_SOURCE_REMOVE;
}

static void received(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* sel, guint info,
                     guint time, gpointer data) {
  (void)w, (void)ctx, (void)x, (void)y, (void)info, (void)time, (void)data;
  gchar** uris = gtk_selection_data_get_uris(sel);
  GPtrArray* paths = g_ptr_array_new();
  for (gchar** u = uris; u && *u; u++) {
    gchar* path = g_filename_from_uri(*u, NULL, NULL);
    printf("uri %s\n", *u);
    if (path) {
      report("received", path);
      g_ptr_array_add(paths, path);
    }
  }
  g_ptr_array_add(paths, NULL);
  g_strfreev(uris);
  /* GTK_DEST_DEFAULT_DROP finishes the drop once this returns. */
  g_timeout_add(400, read_later, g_ptr_array_free(paths, FALSE));
}

static gboolean motion(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint time, gpointer data) {
  static GdkDragContext* seen = NULL;
  (void)w, (void)x, (void)y, (void)time, (void)data;
  if (ctx != seen) {
    seen = ctx;
    printf("over\n");
    fflush(stdout);
  }
  return FALSE; /* GTK_DEST_DEFAULT_MOTION answers the source */
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 3) return 2;
  GtkWidget* box = dnd_window("drop target", "drop here", argv[1], argv[2]);
  GtkTargetEntry targets[] = {{(char*)"text/uri-list", 0, 0}};
  gtk_drag_dest_set(box, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-received", G_CALLBACK(received), NULL);
  g_signal_connect(box, "drag-motion", G_CALLBACK(motion), NULL);
  gtk_widget_show_all(gtk_widget_get_toplevel(box));
  gtk_main();
  return 0;
}
