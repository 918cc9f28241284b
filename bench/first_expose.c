/* GTK module for the start-up benchmark: ends the process at the first expose
 * event, so that timing the whole process measures start to first expose.
 * It says so on stdout first, for a timer that cannot wait for the end: under
 * Wine a process with windows takes seconds to end.
 * Load it with GTK_MODULES=/path/to/libfirst_expose.so (.dll on Windows). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static gboolean EndAtFirstExpose(GSignalInvocationHint *hint, guint n_params,
                                 const GValue *params, gpointer data) {
  (void)hint;
  (void)n_params;
  (void)params;
  (void)data;
  fputs("first expose\n", stdout);
  fflush(stdout);
  _Exit(0);
}

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv) {
  (void)argc;
  (void)argv;
  g_type_class_ref(GTK_TYPE_WIDGET);  /* the signal exists once the class does */
  g_signal_add_emission_hook(g_signal_lookup("expose-event", GTK_TYPE_WIDGET), 0,
                             EndAtFirstExpose, NULL, NULL);
}
