// fs.protected_hardlinks is machine-wide: it is 0 only while one of these
// lives, under the lock every test of the machine's state takes.
#ifndef TEST_SUPPORT_UNPROTECTED_HARD_LINKS_H
#define TEST_SUPPORT_UNPROTECTED_HARD_LINKS_H

#include <string>

namespace test_support {

class UnprotectedHardLinks {
 public:
  UnprotectedHardLinks();
  ~UnprotectedHardLinks();
  UnprotectedHardLinks(const UnprotectedHardLinks &) = delete;
  UnprotectedHardLinks &operator=(const UnprotectedHardLinks &) = delete;
  // Why the setting could not be changed; "" when it was.
  const std::string &why_not() const { return why_not_; }

 private:
  int lock_ = -1;
  std::string old_;
  std::string why_not_;
};

}  // namespace test_support

#endif
