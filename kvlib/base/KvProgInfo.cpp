/*
 * Builds, at its first use, one fixed description of the program: the program folder, title,
 * packed version and build day. The object is handed out by pointer and never released, so the
 * pointers it returns stay valid.
 */
#include "KvProgInfo.h"

#include "KvPaths.h"

#include <kvlib/base/KvBuildInfo.h>

#include <QDate>

// {6A1F3C52-8E0B-4D7A-9B15-3C7E2F4A9D60}
const TGUID KvHarvexProductGUID = {0x6A1F3C52, 0x8E0B, 0x4D7A, {0x9B, 0x15, 0x3C, 0x7E, 0x2F, 0x4A, 0x9D, 0x60}};

namespace {

class TProgInfo final : public IProgInfo {
public:
  TProgInfo()
      : FFolder(KvProgramFolder().toStdString()), FTitle("Harvex 4"), FVersion(HARVEX_VERSION_PACKED) {
    // __DATE__ is "Mmm dd yyyy"; the build date is the day this unit was compiled.
    const QDate Built = QDate::fromString(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    // Whole days counted from QDate(1899, 12, 30), giving a TDateTime day; a date that does not
    // parse falls back to a fixed day.
    FBuildDate = static_cast<double>(QDate(1899, 12, 30).daysTo(Built.isValid() ? Built : QDate(2026, 1, 1)));
  }
  const KvString* GetProgramFolder() const override { return &FFolder; }
  const TGUID* GetProductGUID() const override { return &KvHarvexProductGUID; }
  const KvString* GetProductTitle() const override { return &FTitle; }
  const uint32_t* GetVersion() const override { return &FVersion; }
  TDateTime GetBuildDate() const override { return FBuildDate; }

private:
  KvString FFolder;
  KvString FTitle;
  uint32_t FVersion;
  TDateTime FBuildDate = 0;
};

}  // namespace

IProgInfo* GetProgInfo() {
  // Made at the first call; a static's initialisation is thread-safe.
  static TProgInfo Info;
  return &Info;
}
