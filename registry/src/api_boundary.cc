#include "api_boundary.h"

namespace winreg {
namespace {

thread_local std::optional<StoreProblem> latest_problem;

}  // namespace

LONG Answer(const Result &result) {
  latest_problem = result.problem();
  return result.code();
}

std::optional<StoreProblem> LastStoreProblem() { return latest_problem; }

}  // namespace winreg
