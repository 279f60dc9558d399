#pragma once
// The user data of nodes as the object model keeps it: a list of entries per node, which the node table holds as
// its NodeUserData without knowing what is in it.

#include <brindle/object/Object.h>
#include <brindle/table/NodeTable.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brindle {

/// One user data entry of a node.
struct UserDataRecord {
  std::u16string Key;
  Ref<Object> Data;
  Ref<Object> Handler;
};

/// The user data entries of one node, in the order they were stored.
struct UserDataList final : NodeUserData {
  std::vector<UserDataRecord> Entries;
  std::unique_ptr<NodeUserData> Clone() const override { return std::make_unique<UserDataList>(*this); }
};

/// The user data entries of `node`; null when it has none or `node` denotes no record.
inline std::vector<UserDataRecord>* FindUserDataEntries(NodeTable& nodes, int32_t node) noexcept {
  // The object model is the only layer that stores user data in the table, and it stores UserDataLists.
  NodeUserData* data = nodes.FindUserData(node);
  return data ? &static_cast<UserDataList*>(data)->Entries : nullptr;
}
inline const std::vector<UserDataRecord>* FindUserDataEntries(const NodeTable& nodes, int32_t node) noexcept {
  const NodeUserData* data = nodes.FindUserData(node);
  return data ? &static_cast<const UserDataList*>(data)->Entries : nullptr;
}

/// The user data entries of `node`, which must denote a record; an empty list is made on first use.
inline std::vector<UserDataRecord>& UserDataEntries(NodeTable& nodes, int32_t node) {
  if (std::vector<UserDataRecord>* entries = FindUserDataEntries(nodes, node)) return *entries;
  auto made = std::make_unique<UserDataList>();
  std::vector<UserDataRecord>& entries = made->Entries;
  nodes.SetUserData(node, std::move(made));
  return entries;
}

/// The number of user data entries of `node`; 0 when it has none or `node` denotes no record.
inline int32_t UserDataCount(const NodeTable& nodes, int32_t node) noexcept {
  const std::vector<UserDataRecord>* entries = FindUserDataEntries(nodes, node);
  return entries ? static_cast<int32_t>(entries->size()) : 0;
}

}  // namespace brindle
