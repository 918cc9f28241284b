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
};

template <typename T>
class Parsed {
 public:
  Parsed(T value) : value_(std::move(value)) {}
  Parsed(Failure failure) : why_(std::move(failure.why)) {}

  explicit operator bool() const { return value_.has_value(); }
  const T &operator*() const { return *value_; }
  T &operator*() { return *value_; }
  const T *operator->() const { return &*value_; }
  T *operator->() { return &*value_; }
  // Why it failed; only for a failure.
  const std::string &why() const { return why_; }

 private:
  std::optional<T> value_;
  std::string why_;
};

}  // namespace reg_tool

#endif
