/*
 * Implements the receiver and port settings objects returned by the creation functions at the end.
 * Each object keeps its values in one plain record, and its setters run a check before storing a
 * value. TSettingsObject loads and saves that record below a settings-store key. Loading reads
 * every value into a copy of the record, checks the copy, and replaces the record only when all
 * checks pass, so a failed load leaves the object unchanged. Saving writes the subclass's values
 * first and the diagram position last. Setters and loading share the same check functions, so both
 * refuse exactly the same values.
 */
#include "KvNavMsgSettings.h"

#include "KvNavMsgDeviceTables.h"

#include <kvlib/base/KvInternal.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// Only the receiver's Write stores this, as "Type"; loading never reads it back.
constexpr int32_t InstrumentTypeGPS = 3;  // the device family's instrument number of a receiver
// These are the only rates CheckBaudRate accepts, found by a linear search: 4800 passes and 4801
// is refused.
constexpr int32_t BaudRates[] = {300,   600,   1200,  2400,   4800,   9600,   14400,
                                 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// Builds the refusal in the user's language through KvLangText, then fills %1 with the setting's
// name and %2 with the value in up to 10 significant digits. For example, 9600 shows as 9600 and a
// Timeout of 0.5 as 0.5.
QString BadValueText(const char* Name, double Value) {
  return KvLangText({"The setting %1 = %2 is not allowed.", "De instelling %1 = %2 is niet toegestaan.",
                     "Die Einstellung %1 = %2 ist nicht zulässig.", "Le paramètre %1 = %2 n'est pas autorisé.",
                     "El ajuste %1 = %2 no está permitido.", "L'impostazione %1 = %2 non è consentita.",
                     "Indstillingen %1 = %2 er ikke tilladt.", "Inställningen %1 = %2 är inte tillåten."})
      .arg(QLatin1String(Name), QString::number(Value, 'g', 10));
}

// The checks of each setting: an empty text when Value is allowed.
QString CheckBaudRate(int32_t V) {
  // An empty QString means the value is allowed; this is the convention Report and Read rely on.
  return std::find(std::begin(BaudRates), std::end(BaudRates), V) != std::end(BaudRates) ? QString()
                                                                                         : BadValueText("BaudRate", V);
}
QString CheckDataBits(int32_t V) { return V == 7 || V == 8 ? QString() : BadValueText("DataBits", V); }
QString CheckStopBits(int32_t V) { return V == 0 || V == 2 ? QString() : BadValueText("StopBits", V); }
QString CheckLineMode(int32_t V) { return V == 0 || V == 2 ? QString() : BadValueText("LineMode", V); }
// Only bit 0 may be set: 0 and 1 pass, while 2 or 3 fail because (V & ~1) keeps every other bit.
QString CheckLineOptions(int32_t V) { return (V & ~1) == 0 ? QString() : BadValueText("LineOptions", V); }
QString CheckProtocol(int32_t V) { return V == 1 || V == 2 ? QString() : BadValueText("Protocol", V); }
// NaN and infinities fail isfinite. The range is inclusive, so 1 and 3600 pass and 0.5 fails.
QString CheckTimeout(double V) {
  return std::isfinite(V) && V >= 1 && V <= 3600 ? QString() : BadValueText("Timeout", V);
}
// A brand with no models is reported as a bad Brand before Model is looked at. Otherwise Model
// must be an index below the brand's model count: with 4 models, 0..3 pass and 4 fails.
QString CheckModel(int32_t Brand, int32_t Model) {
  if (NavMsgGetDeviceModelCount(Brand) == 0) return BadValueText("Brand", Brand);
  return Model >= 0 && Model < NavMsgGetDeviceModelCount(Brand) ? QString() : BadValueText("Model", Model);
}

// Turns a check's text into the setters' result. Empty means success and leaves Error untouched;
// otherwise Error is set and false tells the caller not to store the value.
bool Report(const QString& Problem, IKvError*& Error) {
  if (Problem.isEmpty()) return true;
  KvSetError(Error, Problem);
  return false;
}

// One key of the settings store, named by a full path, read and written value by value.
class TKey {
 public:
  // AppRegSplitKeyPath splits the full path into the store's root and the key below it. When the
  // split fails, the key is marked invalid and OpenKey refuses it.
  explicit TKey(KvStrView Path) { FValid = AppRegSplitKeyPath(Path, FRoot, FKey); }
  bool Valid() const { return FValid; }
  // Valid is tested first, so a path that could not be split never reaches the store.
  bool Exists() const { return FValid && GetAppReg()->KeyExists(FRoot, K()); }
  QString PathText() const { return FKey; }

  // Each read takes Default when the store has no value of that name, which lets loading keep the
  // object's current value.
  int32_t Int(const char* Name, int32_t Default) const {
    return GetAppReg()->ReadIntegerDef(FRoot, K(), Name, Default);
  }
  bool Bool(const char* Name, bool Default) const { return GetAppReg()->ReadBoolDef(FRoot, K(), Name, Default); }
  double Float(const char* Name, double Default) const { return GetAppReg()->ReadFloatDef(FRoot, K(), Name, Default); }
  // The same object serves as default and result, so its contents are copied into Default before
  // ReadStringDef may overwrite it.
  void String(const char* Name, KvString& Value) const {
    const std::string Default(Value.View());
    GetAppReg()->ReadStringDef(FRoot, K(), Name, Default, &Value);
  }

  // Each Write is skipped once Error is set, so a series of writes stops at the first failure and
  // keeps that first error.
  void Write(const char* Name, int32_t V, IKvError*& Error) const {
    if (!Error) GetAppReg()->WriteInteger(FRoot, K(), Name, V, Error);
  }
  void Write(const char* Name, bool V, IKvError*& Error) const {
    if (!Error) GetAppReg()->WriteBool(FRoot, K(), Name, V, Error);
  }
  void Write(const char* Name, double V, IKvError*& Error) const {
    if (!Error) GetAppReg()->WriteFloat(FRoot, K(), Name, V, Error);
  }
  void Write(const char* Name, const KvString& V, IKvError*& Error) const {
    if (!Error) GetAppReg()->WriteString(FRoot, K(), Name, V.View(), Error);
  }

 private:
  // The store takes std::string keys, so the QString key is converted on every call.
  std::string K() const { return FKey.toStdString(); }

  bool FValid = false;
  int FRoot = 0;
  QString FKey;
};

// Vets a TKey before use. A path that could not be split always fails, and with MustExist a
// missing key fails too. Returns false with Error set, quoting the caller's Path in the message.
bool OpenKey(const TKey& Key, KvStrView Path, IKvError*& Error, bool MustExist) {
  if (!Key.Valid())
    return Report(
        KvLangText({"\"%1\" is not a path of the settings store.", "\"%1\" is geen pad van het instellingenbestand.",
                    "\"%1\" ist kein Pfad der Einstellungsdatei.",
                    "\"%1\" n'est pas un chemin du fichier de paramètres.",
                    "\"%1\" no es una ruta del archivo de configuración.",
                    "\"%1\" non è un percorso del file delle impostazioni.",
                    "\"%1\" er ikke en sti i indstillingsfilen.", "\"%1\" är inte en sökväg i inställningsfilen."})
            .arg(KvToQString(Path)),
        Error);
  if (MustExist && !Key.Exists())
    return Report(KvLangText({"No device settings are stored at \"%1\".",
                              "Er zijn geen apparaatinstellingen opgeslagen onder \"%1\".",
                              "Unter \"%1\" sind keine Geräteeinstellungen gespeichert.",
                              "Aucun paramètre d'appareil n'est enregistré sous \"%1\".",
                              "No hay ninguna configuración de dispositivo guardada en \"%1\".",
                              "Nessuna impostazione del dispositivo è memorizzata in \"%1\".",
                              "Der er ikke gemt nogen enhedsindstillinger under \"%1\".",
                              "Inga enhetsinställningar finns lagrade under \"%1\"."})
                      .arg(KvToQString(Path)),
                  Error);
  return true;
}

// What both settings objects share: the place in the instrument diagram, and loading (all or
// nothing) and saving below a key. Values is the plain record; the object reads and writes the
// rest of it.
template <class I, class TValues>
class TSettingsObject : public I {
 public:
  void GetDiagramPosition(int32_t& X, int32_t& Y) const override {
    X = F.DiagramX;
    Y = F.DiagramY;
  }
  void SetDiagramPosition(int32_t X, int32_t Y) override {
    F.DiagramX = X;
    F.DiagramY = Y;
  }
  // Works on the copy V: DiagramX/Y and the subclass's values are read into it, and F is replaced
  // only when Read finds no problem. Values missing from the key keep the object's current ones,
  // because those are passed as defaults.
  void LoadFromRegistry(KvStrView Path, IKvError*& Error) override {
    const TKey Key(Path);
    if (!OpenKey(Key, Path, Error, true)) return;
    TValues V = F;
    V.DiagramX = Key.Int("DiagramX", V.DiagramX);
    V.DiagramY = Key.Int("DiagramY", V.DiagramY);
    const QString Problem = Read(Key, V);
    // The key path is appended in parentheses, so the message says where the refused value is
    // stored.
    if (!Problem.isEmpty()) return KvSetError(Error, Problem + QStringLiteral(" (") + Key.PathText() + u')');
    F = V;
  }
  // The key need not exist yet, but an unsplittable path still fails. Because every Write skips
  // after an error, a failed subclass write also skips the diagram position.
  void SaveToRegistry(KvStrView Path, IKvError*& Error) const override {
    const TKey Key(Path);
    if (!OpenKey(Key, Path, Error, false)) return;
    Write(Key, Error);
    Key.Write("DiagramX", F.DiagramX, Error);
    Key.Write("DiagramY", F.DiagramY, Error);
  }

 protected:
  // Reads the object's own values into V; the first value out of range, or "".
  virtual QString Read(const TKey& Key, TValues& V) const = 0;
  virtual void Write(const TKey& Key, IKvError*& Error) const = 0;

  TValues F;
};

// A plain copyable record, so loading can check a copy before committing. Defaults are kind 0,
// 4800 baud, 8 data bits, stop-bit code 0, line mode 2, no line options and position 0,0.
struct TPortValues {
  int32_t Kind = 0;
  KvString PortName;
  KvString Description;
  int32_t BaudRate = 4800;
  int32_t DataBits = 8;
  int32_t StopBits = 0;
  int32_t LineMode = 2;
  int32_t LineOptions = 0;
  int32_t DiagramX = 0;
  int32_t DiagramY = 0;
};

class TNavMsgPortSettings final : public TSettingsObject<INavMsgPortSettings, TPortValues> {
 public:
  // Kind is set only here and by loading; it has no setter.
  explicit TNavMsgPortSettings(int32_t Kind) { F.Kind = Kind; }

  int32_t GetKind() const override { return F.Kind; }
  const KvString* GetPortName() const override { return &F.PortName; }
  void SetPortName(KvStrView Name) override { F.PortName.Assign(Name.View()); }
  const KvString* GetDescription() const override { return &F.Description; }
  void SetDescription(KvStrView Text) override { F.Description.Assign(Text.View()); }
  int32_t GetBaudRate() const override { return F.BaudRate; }
  // Each setter follows the same pattern: check, report through Error, and store only on success,
  // so a refused value keeps the old one.
  void SetBaudRate(int32_t V, IKvError*& Error) override {
    if (Report(CheckBaudRate(V), Error)) F.BaudRate = V;
  }
  int32_t GetDataBits() const override { return F.DataBits; }
  void SetDataBits(int32_t V, IKvError*& Error) override {
    if (Report(CheckDataBits(V), Error)) F.DataBits = V;
  }
  int32_t GetStopBits() const override { return F.StopBits; }
  void SetStopBits(int32_t V, IKvError*& Error) override {
    if (Report(CheckStopBits(V), Error)) F.StopBits = V;
  }
  int32_t GetLineMode() const override { return F.LineMode; }
  void SetLineMode(int32_t V, IKvError*& Error) override {
    if (Report(CheckLineMode(V), Error)) F.LineMode = V;
  }
  int32_t GetLineOptions() const override { return F.LineOptions; }
  void SetLineOptions(int32_t V, IKvError*& Error) override {
    if (Report(CheckLineOptions(V), Error)) F.LineOptions = V;
  }

 private:
  // Reads every value first, then returns the first failing check in this order: Kind (0 or 1
  // only), BaudRate, DataBits, StopBits, LineMode, LineOptions. PortName and Description are taken
  // unchecked.
  QString Read(const TKey& Key, TPortValues& V) const override {
    V.Kind = Key.Int("Kind", V.Kind);
    Key.String("PortName", V.PortName);
    Key.String("Description", V.Description);
    V.BaudRate = Key.Int("BaudRate", V.BaudRate);
    V.DataBits = Key.Int("DataBits", V.DataBits);
    V.StopBits = Key.Int("StopBits", V.StopBits);
    V.LineMode = Key.Int("LineMode", V.LineMode);
    V.LineOptions = Key.Int("LineOptions", V.LineOptions);
    // The braced list evaluates every check, so each message is built even after an earlier one
    // failed; only the first non-empty one is returned.
    for (const QString& Problem : {V.Kind == 0 || V.Kind == 1 ? QString() : BadValueText("Kind", V.Kind),
                                   CheckBaudRate(V.BaudRate), CheckDataBits(V.DataBits), CheckStopBits(V.StopBits),
                                   CheckLineMode(V.LineMode), CheckLineOptions(V.LineOptions)})
      if (!Problem.isEmpty()) return Problem;
    return QString();
  }
  // The order of writes matters only for failures: after a failed write, the later ones are
  // skipped.
  void Write(const TKey& Key, IKvError*& Error) const override {
    Key.Write("Kind", F.Kind, Error);
    Key.Write("PortName", F.PortName, Error);
    Key.Write("Description", F.Description, Error);
    Key.Write("BaudRate", F.BaudRate, Error);
    Key.Write("DataBits", F.DataBits, Error);
    Key.Write("StopBits", F.StopBits, Error);
    Key.Write("LineMode", F.LineMode, Error);
    Key.Write("LineOptions", F.LineOptions, Error);
  }
};

// Defaults are brand 1 with model 0, protocol 2, enabled, filtered, a 10-second timeout and no
// port.
struct TGPSValues {
  KvString Name{"GPS receiver"};
  int32_t Brand = 1;
  int32_t Model = 0;
  int32_t Protocol = 2;
  bool Enabled = true;
  KvString PortName;
  bool Filter = true;
  double Timeout = 10;
  int32_t DiagramX = 0;
  int32_t DiagramY = 0;
};

class TNavMsgGPSSettings final : public TSettingsObject<INavMsgGPSSettings, TGPSValues> {
 public:
  const KvString* GetName() const override { return &F.Name; }
  void SetName(KvStrView Name) override { F.Name.Assign(Name.View()); }
  int32_t GetBrand() const override { return F.Brand; }
  int32_t GetModel() const override { return F.Model; }
  // Brand and model are checked and stored together, so a model index is never kept with a brand
  // it is not valid for.
  void SelectModel(int32_t Brand, int32_t Model, IKvError*& Error) override {
    if (!Report(CheckModel(Brand, Model), Error)) return;
    F.Brand = Brand;
    F.Model = Model;
  }
  // Keeps the current brand and goes through the same check, so an index out of that brand's range
  // is refused.
  void SetModel(int32_t Model, IKvError*& Error) override { SelectModel(F.Brand, Model, Error); }
  int32_t GetProtocol() const override { return F.Protocol; }
  void SetProtocol(int32_t V, IKvError*& Error) override {
    if (Report(CheckProtocol(V), Error)) F.Protocol = V;
  }
  bool GetEnabled() const override { return F.Enabled; }
  void SetEnabled(bool Enabled) override { F.Enabled = Enabled; }
  const KvString* GetPortName() const override { return &F.PortName; }
  void SetPortName(KvStrView Name) override { F.PortName.Assign(Name.View()); }
  bool GetFilter() const override { return F.Filter; }
  void SetFilter(bool Filter) override { F.Filter = Filter; }
  double GetTimeout() const override { return F.Timeout; }
  void SetTimeout(double V, IKvError*& Error) override {
    if (Report(CheckTimeout(V), Error)) F.Timeout = V;
  }

 private:
  // Checks the model against the brand, then Protocol, then Timeout, and returns the first
  // failure. Name, Enabled, PortName and Filter are taken unchecked.
  QString Read(const TKey& Key, TGPSValues& V) const override {
    Key.String("Name", V.Name);
    V.Brand = Key.Int("Brand", V.Brand);
    V.Model = Key.Int("Model", V.Model);
    V.Protocol = Key.Int("Protocol", V.Protocol);
    V.Enabled = Key.Bool("Enabled", V.Enabled);
    Key.String("PortName", V.PortName);
    V.Filter = Key.Bool("Filter", V.Filter);
    V.Timeout = Key.Float("Timeout", V.Timeout);
    for (const QString& Problem : {CheckModel(V.Brand, V.Model), CheckProtocol(V.Protocol), CheckTimeout(V.Timeout)})
      if (!Problem.isEmpty()) return Problem;
    return QString();
  }
  void Write(const TKey& Key, IKvError*& Error) const override {
    // "Type" is written first on every save, but Read ignores it.
    Key.Write("Type", InstrumentTypeGPS, Error);
    Key.Write("Name", F.Name, Error);
    Key.Write("Brand", F.Brand, Error);
    Key.Write("Model", F.Model, Error);
    Key.Write("Protocol", F.Protocol, Error);
    Key.Write("Enabled", F.Enabled, Error);
    Key.Write("PortName", F.PortName, Error);
    Key.Write("Filter", F.Filter, Error);
    Key.Write("Timeout", F.Timeout, Error);
  }
};

}  // namespace

// Kind 0 is a serial port and kind 1 a USB port, the only two kinds Read accepts when loading.
INavMsgPortSettings* NavMsgCommPortSettingsCreate() { return new TNavMsgPortSettings(0); }
INavMsgPortSettings* NavMsgGarminUSBPortSettingsCreate() { return new TNavMsgPortSettings(1); }
INavMsgGPSSettings* NavMsgGPSSettingsCreate() { return new TNavMsgGPSSettings(); }
