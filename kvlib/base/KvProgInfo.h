#pragma once
// What the engine knows of the program: its folder, identity, version and build date.
// Global to the engine, never released; the texts and pointers belong to it.

#include "KvString.h"
#include "KvTypes.h"

class IProgInfo {
public:
  virtual ~IProgInfo() = default;
  virtual const KvString* GetProgramFolder() const = 0;  // ends with "/"
  virtual const TGUID* GetProductGUID() const = 0;
  virtual const KvString* GetProductTitle() const = 0;   // "Harvex 4"
  virtual const uint32_t* GetVersion() const = 0;        // major<<24 | minor<<16 | release<<8 | build
  virtual TDateTime GetBuildDate() const = 0;
};

IProgInfo* GetProgInfo();

// The product's identity, handed to InitApplication by the program.
extern const TGUID KvHarvexProductGUID;
