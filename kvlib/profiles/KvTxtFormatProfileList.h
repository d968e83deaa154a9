#pragma once
// A selection of text format profiles that belong to their managers (such as the profiles an
// export or a backup takes); releasing the list leaves the profiles alone. UI thread.

#include "KvTxtFormatProfiles.h"

class ITxtFormatProfileList : public IKvObject {
public:
  virtual void Add(ITxtFormatProfile* Profile) = 0;
  virtual int32_t GetCount() const = 0;
  // nullptr out of range.
  virtual ITxtFormatProfile* Get(int32_t Index) const = 0;
  virtual void Clear() = 0;
};

ITxtFormatProfileList* TxtFormatProfileListCreate();
