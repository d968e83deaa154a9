#pragma once
// Base of every engine object. A factory's result belongs to the caller, who releases it with
// ObjectDelete exactly once (through TKvPtr in program code); objects returned by getters of
// another object belong to that object.

#include <memory>

class IKvObject {
public:
  virtual ~IKvObject() = default;

protected:
  IKvObject() = default;
  IKvObject(const IKvObject&) = default;
  IKvObject& operator=(const IKvObject&) = default;
};

// Releases Obj; nullptr is allowed and does nothing.
void ObjectDelete(IKvObject* Obj);

struct TKvDeleter {
  void operator()(IKvObject* Obj) const { ObjectDelete(Obj); }
};

template <class T>
using TKvPtr = std::unique_ptr<T, TKvDeleter>;
