#include "listing.h"

namespace winreg {

bool Listing::Current(const std::shared_ptr<Store> &store, KeyId key) const {
  return listed_ && store_.lock() == store && key_ == key && generation_ == store->Generation();
}

void Listing::Forget() {
  listed_ = false;
  std::vector<RowId>().swap(ids_);
}

Result Listing::IdAt(const std::shared_ptr<Store> &store, KeyId key, DWORD index, RowId *id) {
  if (!Current(store, key)) {
    Forget();
    KeyTree tree(*store);
    const Result result = (tree.*lister_)(key, &ids_);
    if (result != ERROR_SUCCESS) return result;
    listed_ = true;
    store_ = store;
    key_ = key;
    generation_ = store->Generation();
  }
  if (index >= ids_.size()) {
    Forget();  // a walk ends here; its memory goes with it
    return ERROR_NO_MORE_ITEMS;
  }
  *id = ids_[index];
  return ERROR_SUCCESS;
}

}  // namespace winreg
