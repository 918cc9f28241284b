#include "key_tree.h"

#include <ctime>

#include "key_path.h"
#include "query.h"

namespace winreg {
namespace {

// A row of (name, type, data), as both value lookups select it.
void ReadValueRow(const Query &query, ValueInfo *value) {
  value->name = query.Bytes(0);
  value->type = static_cast<DWORD>(query.Number(1));
  value->data = query.Bytes(2);
}

// The first column of every row the query gives.
Result ReadIds(Query &query, std::vector<RowId> *ids) {
  ids->clear();
  for (;;) {
    const Result result = query.Step();
    if (result == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS) return result;
    ids->push_back(query.Number(0));
  }
}

}  // namespace

uint64_t FileTimeNow() {
  constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kUnixEpochAsFileTime + static_cast<uint64_t>(now.tv_sec) * 10000000ULL +
         static_cast<uint64_t>(now.tv_nsec) / 100;
}

Result KeyTree::Exists(KeyId key) {
  Query query(store_, "SELECT 1 FROM keys WHERE id = ?1");
  const Result result = query.Bind(1, key).Step();
  return result == ERROR_NO_MORE_ITEMS ? ERROR_KEY_DELETED : result;
}

Result KeyTree::Walk(KeyId from, const std::vector<std::string> &names, KeyId *reached,
                   size_t *depth) {
  *reached = from;
  *depth = 0;
  for (const std::string &name : names) {
    Query query(store_, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    const Result result = query.Bind(1, *reached).Bind(2, FoldName(name)).Step();
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) return result;
    *reached = query.Number(0);
    ++*depth;
  }
  return ERROR_SUCCESS;
}

Result KeyTree::AddChild(KeyId parent, const std::string &name, const std::string &key_class,
                       KeyId *child) {
  Query query(store_,
              "INSERT INTO keys(parent, name, folded, class, last_write)"
              " VALUES(?1, ?2, ?3, ?4, ?5) RETURNING id");
  const Result result = query.Bind(1, parent)
                          .Bind(2, name)
                          .Bind(3, FoldName(name))
                          .Bind(4, key_class)
                          .Bind(5, static_cast<sqlite3_int64>(FileTimeNow()))
                          .Step();
  if (result != ERROR_SUCCESS) return result == ERROR_NO_MORE_ITEMS ? ERROR_REGISTRY_IO_FAILED : result;
  *child = query.Number(0);
  return ERROR_SUCCESS;
}

Result KeyTree::Touch(KeyId key) {
  Query query(store_, "UPDATE keys SET last_write = ?2 WHERE id = ?1");
  return query.Bind(1, key).Bind(2, static_cast<sqlite3_int64>(FileTimeNow())).Run();
}

Result KeyTree::Level(KeyId key, size_t *level) {
  Query query(store_,
              "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL"
              " SELECT parent FROM keys JOIN up ON keys.id = up.id WHERE parent IS NOT NULL)"
              " SELECT count(*) - 1 FROM up");
  const Result result = query.Bind(1, key).Step();
  if (result != ERROR_SUCCESS) return result;
  *level = static_cast<size_t>(query.Number(0));
  return ERROR_SUCCESS;
}

Result KeyTree::HasChildren(KeyId key, bool *has) {
  Query query(store_, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
  const Result result = query.Bind(1, key).Step();
  *has = result == ERROR_SUCCESS;
  return result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
}

// The parent's list of subkeys changes, however the caller named the key.
Result KeyTree::Remove(KeyId key) {
  Query parent(store_,
               "UPDATE keys SET last_write = ?2 WHERE id = (SELECT parent FROM keys WHERE id = ?1)");
  Result result = parent.Bind(1, key).Bind(2, static_cast<sqlite3_int64>(FileTimeNow())).Run();
  if (result != ERROR_SUCCESS) return result;
  Query values(store_, "DELETE FROM key_values WHERE key = ?1");
  result = values.Bind(1, key).Run();
  if (result != ERROR_SUCCESS) return result;
  Query self(store_, "DELETE FROM keys WHERE id = ?1");
  return self.Bind(1, key).Run();
}

Result KeyTree::IsRootOrHive(KeyId key, bool *is) {
  Query query(store_, "SELECT parent IS NULL OR parent = ?2 FROM keys WHERE id = ?1");
  const Result result = query.Bind(1, key).Bind(2, kRootKey).Step();
  if (result != ERROR_SUCCESS) return result == ERROR_NO_MORE_ITEMS ? ERROR_KEY_DELETED : result;
  *is = query.Number(0) != 0;
  return ERROR_SUCCESS;
}

// Values first: they are found through the keys they belong to. The keys
// below are found level by level through the index on parents.
Result KeyTree::RemoveDescendants(KeyId key, bool *removed) {
  Query values(store_,
               "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1"
               " UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id)"
               " DELETE FROM key_values WHERE key IN (SELECT id FROM below)");
  Result result = values.Bind(1, key).Run();
  if (result != ERROR_SUCCESS) return result;
  Query keys(store_,
             "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1"
             " UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id)"
             " DELETE FROM keys WHERE id IN (SELECT id FROM below)");
  result = keys.Bind(1, key).Run();
  if (result != ERROR_SUCCESS) return result;
  *removed = keys.Changes() > 0;
  return ERROR_SUCCESS;
}

Result KeyTree::SubkeyIds(KeyId parent, std::vector<RowId> *ids) {
  Query query(store_, "SELECT id FROM keys WHERE parent = ?1 ORDER BY lower(name)");
  query.Bind(1, parent);
  return ReadIds(query, ids);
}

Result KeyTree::Subkey(KeyId id, KeyInfo *info) {
  Query query(store_, "SELECT name, class, last_write FROM keys WHERE id = ?1");
  const Result result = query.Bind(1, id).Step();
  if (result != ERROR_SUCCESS) return result;
  info->name = query.Bytes(0);
  info->key_class = query.Bytes(1);
  info->last_write = static_cast<uint64_t>(query.Number(2));
  return ERROR_SUCCESS;
}

Result KeyTree::GetValue(KeyId key, const std::string &name, ValueInfo *value) {
  Query query(store_, "SELECT name, type, data FROM key_values WHERE key = ?1 AND folded = ?2");
  const Result result = query.Bind(1, key).Bind(2, FoldName(name)).Step();
  if (result != ERROR_SUCCESS) return result == ERROR_NO_MORE_ITEMS ? ERROR_FILE_NOT_FOUND : result;
  ReadValueRow(query, value);
  return ERROR_SUCCESS;
}

// A replaced value keeps its first spelling and its place in the enumeration.
Result KeyTree::PutValue(KeyId key, const std::string &name, DWORD type, const BYTE *data,
                       DWORD size) {
  Query query(store_,
              "INSERT INTO key_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
              " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  return query.Bind(1, key)
      .Bind(2, name)
      .Bind(3, FoldName(name))
      .Bind(4, static_cast<sqlite3_int64>(type))
      .Bind(5, data, size)
      .Run();
}

Result KeyTree::RemoveValue(KeyId key, const std::string &name) {
  Query query(store_, "DELETE FROM key_values WHERE key = ?1 AND folded = ?2");
  const Result result = query.Bind(1, key).Bind(2, FoldName(name)).Run();
  if (result != ERROR_SUCCESS) return result;
  return query.Changes() > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

Result KeyTree::RemoveValues(KeyId key, bool *removed) {
  Query query(store_, "DELETE FROM key_values WHERE key = ?1");
  const Result result = query.Bind(1, key).Run();
  if (result != ERROR_SUCCESS) return result;
  *removed = query.Changes() > 0;
  return ERROR_SUCCESS;
}

Result KeyTree::ValueIds(KeyId key, std::vector<RowId> *ids) {
  Query query(store_, "SELECT rowid FROM key_values WHERE key = ?1 ORDER BY rowid");
  query.Bind(1, key);
  return ReadIds(query, ids);
}

Result KeyTree::Value(RowId id, ValueInfo *value) {
  Query query(store_, "SELECT name, type, data FROM key_values WHERE rowid = ?1");
  const Result result = query.Bind(1, id).Step();
  if (result != ERROR_SUCCESS) return result;
  ReadValueRow(query, value);
  return ERROR_SUCCESS;
}

}  // namespace winreg
