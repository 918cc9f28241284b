// What reading a piece of input gives: the thing it describes, or why it
// could not be read (in Portuguese, ready for the user).
#ifndef REG_TOOL_PARSED_H
#define REG_TOOL_PARSED_H

#include <optional>
#include <string>
#include <utility>

namespace reg_tool {

struct Failure {
  std::string why;
  int status = 1;  // what reg ends with
};

template <typename T>
class Parsed {
 public:
  Parsed(T value) : value_(std::move(value)) {}
  Parsed(Failure failure) : why_(std::move(failure.why)), status_(failure.status) {}

  explicit operator bool() const { return value_.has_value(); }
  const T &operator*() const { return *value_; }
  T &operator*() { return *value_; }
  const T *operator->() const { return &*value_; }
  T *operator->() { return &*value_; }
  // Why it failed; only for a failure.
  const std::string &why() const { return why_; }
  // The failure as it came, to pass on.
  Failure failure() const { return Failure{why_, status_}; }
  int status() const { return status_; }

 private:
  std::optional<T> value_;
  std::string why_;
  int status_ = 0;
};

}  // namespace reg_tool

#endif
