// A scenario run where a file system of the test's own is mounted, in a mount
// namespace of a child's own, with WINREG_DIR naming the store below it.
#ifndef TEST_SUPPORT_OWN_MOUNT_H
#define TEST_SUPPORT_OWN_MOUNT_H

#include <functional>
#include <string>

namespace test_support {

// Forks a child that makes the mount namespace, calls `mount_it` (true when it
// mounted `mount_point`), sets WINREG_DIR to `mount_point`/store and runs
// `scenario`. What the scenario returned, or "" when the mount was not to be
// had.
std::string InOwnMount(const std::string &mount_point, const std::function<bool()> &mount_it,
                       const std::function<std::string()> &scenario);

}  // namespace test_support

#endif
