#pragma once
// The item pickers hand their choice over in the order of the objects' addresses, which differs
// from run to run; a file or a device must get the items as the user made them, the same every
// time. Chosen put in the order in which their source gives them: ForEachSource(Visit) calls
// Visit(Item) for the source's items in order while Visit returns true (it returns false once
// every chosen item is placed). Items the source does not give (none should be) follow in their
// chosen order.

#include <unordered_set>
#include <vector>

template <class T, class F>
std::vector<T*> InSourceOrder(const std::vector<T*>& Chosen, F&& ForEachSource) {
  std::unordered_set<const T*> Left(Chosen.begin(), Chosen.end());
  std::vector<T*> Ordered;
  Ordered.reserve(Left.size());
  ForEachSource([&](T* Item) {
    if (Left.erase(Item) > 0) Ordered.push_back(Item);
    return !Left.empty();
  });
  for (T* Item : Chosen)
    if (Left.erase(Item) > 0) Ordered.push_back(Item);
  return Ordered;
}
