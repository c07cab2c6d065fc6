/* A file manager on the session bus, for tests: owns org.freedesktop.FileManager1 and prints each
   call of ShowItems as "ShowItems <startup id>|<uri>|<uri>..." on standard output. Prints "ready"
   once the name is owned. With "--silent" it prints the calls but never answers them (a file
   manager that hangs). Usage: fake_file_manager [--silent] (DBUS_SESSION_BUS_ADDRESS names the bus). */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int silent = 0;

static const char* xml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

static void method(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* iface,
                   const gchar* name, GVariant* params, GDBusMethodInvocation* inv, gpointer data) {
  (void)c, (void)sender, (void)path, (void)iface, (void)data;
  GVariantIter* uris = NULL;
  const gchar* startup = NULL;
  g_variant_get(params, "(as&s)", &uris, &startup);
  printf("%s %s", name, startup);
  const gchar* uri;
  while (g_variant_iter_next(uris, "&s", &uri)) printf("|%s", uri);
  printf("\n");
  fflush(stdout);
  g_variant_iter_free(uris);
  if (silent) {
    g_object_ref(inv); /* kept unanswered */
    return;
  }
  g_dbus_method_invocation_return_value(inv, NULL);
}

static void acquired(GDBusConnection* c, const gchar* name, gpointer data) {
  (void)c, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void bus_acquired(GDBusConnection* c, const gchar* name, gpointer data) {
  (void)name;
  static const GDBusInterfaceVTable vtable = {method, NULL, NULL, {0}};
  GDBusNodeInfo* info = data;
  g_dbus_connection_register_object(c, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, NULL, NULL,
                                    NULL);
}

static void lost(GDBusConnection* c, const gchar* name, gpointer data) {
  (void)c, (void)name, (void)data;
  printf("lost\n");
  fflush(stdout);
  _exit(1);
}

int main(int argc, char** argv) {
  silent = argc > 1 && strcmp(argv[1], "--silent") == 0;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, bus_acquired,
                 acquired, lost, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
