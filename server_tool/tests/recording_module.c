/* A GTK module that only records where it was loaded: a line "pid P uid U"
   appended to the file beside it named after it plus ".log". The tests have a
   display's settings name it, as a program on that display could. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

static void Record(void) __attribute__((constructor));

static void Record(void) {
  Dl_info self;
  if (dladdr((void *)Record, &self) == 0 || self.dli_fname == NULL) return;
  char log[4096];
  if (snprintf(log, sizeof log, "%s.log", self.dli_fname) >= (int)sizeof log) return;
  FILE *out = fopen(log, "a");
  if (out == NULL) return;
  fprintf(out, "pid %ld uid %ld\n", (long)getpid(), (long)geteuid());
  fclose(out);
}

/* What GTK calls once it has loaded a module. */
void gtk_module_init(int *argc, char ***argv);
void gtk_module_init(int *argc, char ***argv) {
  (void)argc;
  (void)argv;
}
