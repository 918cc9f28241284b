// An SQLite VFS over file descriptors this library opened, and checked,
// itself: SQLite opens no path, so it reads exactly the file that passed the
// checks (one cut shorter under it fails the read with ESTALE, rather than
// reading as zeros), and takes no lock (the store's readers need none; its writers hold
// one of their own). Journals stay in memory. A connection's file can be
// swapped for another descriptor of the same bytes, so that a writer keeps
// its connection, and its prepared statements, across versions.
#ifndef REGISTRY_FD_VFS_H
#define REGISTRY_FD_VFS_H

#include <sqlite3.h>

#include <string>

namespace winreg {

// The VFS's name, registered with SQLite on first use.
const char *FdVfs();

// The name to open with FdVfs() for the database in `fd` (which the
// connection duplicates; the caller keeps its own). `immutable`: the file
// never changes while the connection reads it.
std::string FdDatabaseName(int fd, bool immutable);

// Points the connection's database at a duplicate of `fd`; false when the
// connection's file is not one of this VFS.
bool SwapDatabaseFd(sqlite3 *db, int fd);

}  // namespace winreg

#endif
