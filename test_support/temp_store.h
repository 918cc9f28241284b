// A fresh registry store in a temporary folder, named by WINREG_DIR while it lives.
#ifndef TEST_SUPPORT_TEMP_STORE_H
#define TEST_SUPPORT_TEMP_STORE_H

#include <string>

namespace test_support {

// A file's bytes ("" when there is none).
std::string ReadFileBytes(const std::string &path);

// Puts `bytes` in the file at `path`, replacing what it held; throws when it cannot.
void WriteFileBytes(const std::string &path, const std::string &bytes);

class TempStore {
 public:
  TempStore();
  ~TempStore();
  TempStore(const TempStore &) = delete;
  TempStore &operator=(const TempStore &) = delete;

  // The folder WINREG_DIR names; it does not exist until something writes.
  const std::string &folder() const { return folder_; }
  std::string file() const { return folder_ + "/HKEY_LOCAL_MACHINE.sqlite3"; }
  // The store file's bytes ("" when there is none).
  std::string FileBytes() const;

  // A path beside the store, in the test's own folder (which every user may
  // enter), for the files a test reads or writes; removed with the store.
  std::string Beside(const std::string &name) const { return parent_ + "/" + name; }
  // The names beside the store, sorted, one a line.
  std::string ListingBeside() const;

 private:
  std::string parent_;
  std::string folder_;
};

}  // namespace test_support

#endif
