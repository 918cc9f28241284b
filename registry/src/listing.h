// Enumeration by index without a sort per step: a key's subkeys or values in
// enumeration order, listed once per handle and kept while the store shows
// nothing new, so that a walk costs one lookup per step.
#ifndef REGISTRY_LISTING_H
#define REGISTRY_LISTING_H

#include <cstdint>
#include <memory>
#include <vector>

#include "key_tree.h"
#include "store.h"

namespace winreg {

class Listing {
 public:
  // How the entries are listed: ids in enumeration order.
  using Lister = Result (KeyTree::*)(KeyId, std::vector<RowId> *);

  explicit Listing(Lister lister) : lister_(lister) {}

  // The id at `index` among the entries of `key`; ERROR_NO_MORE_ITEMS past
  // the last one. Runs inside the caller's read transaction.
  Result IdAt(const std::shared_ptr<Store> &store, KeyId key, DWORD index, RowId *id);

 private:
  bool Current(const std::shared_ptr<Store> &store, KeyId key) const;
  void Forget();

  Lister lister_;
  bool listed_ = false;
  std::weak_ptr<Store> store_;  // a store opened again is another store
  KeyId key_ = 0;
  uint64_t generation_ = 0;
  std::vector<RowId> ids_;
};

// What one handle keeps between enumeration calls.
struct Listings {
  Listing subkeys{&KeyTree::SubkeyIds};
  Listing values{&KeyTree::ValueIds};
};

}  // namespace winreg

#endif
