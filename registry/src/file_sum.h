// A 64-bit sum of a file's bytes: a writer records it for the version it
// made and checked, and the next writer, which reads every byte anyway to
// copy it, tells by it that the file still holds exactly those bytes. Not
// against an adversary (no other user can write the store): against a medium
// that changed a page under a file whose size and times stayed.
#ifndef REGISTRY_FILE_SUM_H
#define REGISTRY_FILE_SUM_H

#include <cstddef>
#include <cstdint>

namespace winreg {

class FileSum {
 public:
  void Add(const char *bytes, size_t size);
  // The sum of everything added, whatever the pieces it came in.
  uint64_t Value() const;

 private:
  void AddBlock(const unsigned char *block);

  static constexpr size_t kBlock = 32;  // four words, summed side by side
  uint64_t lanes_[4] = {0x243f6a8885a308d3, 0x13198a2e03707344, 0xa4093822299f31d0,
                        0x082efa98ec4e6c89};
  unsigned char pending_[kBlock] = {};
  size_t pending_size_ = 0;
  uint64_t total_ = 0;
};

}  // namespace winreg

#endif
