/* The floor under any store that keeps one small value durably: write a new
 * copy, fsync it, rename it over the old one, fsync the folder. C, so that
 * the floor as a whole process loads nothing but libc. */
#ifndef BENCH_DURABLE_WRITE_H
#define BENCH_DURABLE_WRITE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces FOLDER/floor with 64 new bytes; 0, or -1 with errno set. */
int DurableWrite(const char *folder);

#ifdef __cplusplus
}
#endif

#endif
