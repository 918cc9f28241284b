// Running reg as a process, against a store the tests fill through the API.
#ifndef REG_TOOL_TESTS_REG_RUN_H
#define REG_TOOL_TESTS_REG_RUN_H

#include <string>
#include <vector>

#include "process.h"
#include "registry.h"

inline constexpr char kKestKey[] = "SOFTWARE\\vandrel\\kest\\1.0.0";

test_support::ProcessResult RunReg(const std::vector<std::string> &args,
                                   const test_support::ProcessOptions &options = {});

// Stores the tree the command tables start from:
//   SOFTWARE\vandrel\kest\1.0.0          server = "kest.example", (Default) = "padrão"
//   SOFTWARE\vandrel\kest\1.0.0\plugins  count = 3 (REG_DWORD)
//   SOFTWARE\vandrel\types               one value of each kind reg shows differently
void SeedStore();

#endif
