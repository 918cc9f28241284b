#include "file_sum.h"

#include <algorithm>
#include <cstring>

namespace winreg {
namespace {

constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15;  // odd: every bit of a word counts

uint64_t Mix(uint64_t lane, uint64_t word) {
  lane = (lane ^ word) * kMultiplier;
  return lane ^ (lane >> 29);
}

}  // namespace

void FileSum::AddBlock(const unsigned char *block) {
  for (int lane = 0; lane < 4; ++lane) {
    uint64_t word;
    std::memcpy(&word, block + 8 * lane, sizeof word);
    lanes_[lane] = Mix(lanes_[lane], word);
  }
}

void FileSum::Add(const char *bytes, size_t size) {
  const auto *next = reinterpret_cast<const unsigned char *>(bytes);
  total_ += size;
  if (pending_size_ > 0) {
    const size_t taken = std::min(size, kBlock - pending_size_);
    std::memcpy(pending_ + pending_size_, next, taken);
    pending_size_ += taken;
    next += taken;
    size -= taken;
    if (pending_size_ < kBlock) return;
    AddBlock(pending_);
    pending_size_ = 0;
  }
  for (; size >= kBlock; next += kBlock, size -= kBlock) AddBlock(next);
  std::memcpy(pending_, next, size);
  pending_size_ = size;
}

uint64_t FileSum::Value() const {
  FileSum last = *this;
  std::memset(last.pending_ + last.pending_size_, 0, kBlock - last.pending_size_);
  last.AddBlock(last.pending_);
  uint64_t sum = Mix(last.total_, 0);
  for (const uint64_t lane : last.lanes_) sum = Mix(sum, lane);
  return sum;
}

}  // namespace winreg
