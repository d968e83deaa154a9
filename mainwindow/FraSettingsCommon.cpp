/*
 * Builds the common view settings: the screen, scale, tracks and colours pages of a category
 * frame. The constructor copies the current values from the environment and from one viewer into
 * FSettings. It then creates one page per category; each page writes its edits straight into
 * FSettings or the ScaleInfo object it holds. Nothing reaches the environment or a viewer until
 * Apply and ApplyToViewer. Apply sets the environment-wide values. ApplyToViewer sets the
 * per-viewer values and takes its colours from Env rather than from FSettings, so it depends on
 * running after Apply. Step passes each call's name to Trace when one is set.
 */
#include <core/HandlerBoundary.h>
#include "FraSettingsCommon.h"

#include "FraViewer.h"
#include "KvNavViewerControl.h"

#include <core/Harvex4NavEnv.h>
#include <core/KvColors.h>
#include <core/KvEdits.h>
#include <navigation/SettingsDialogKit.h>
#include <kvlib/geo/KvUnitConvert.h>
#include <kvlib/viewer/KvNavViewer.h>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr TLanguageStrings TextColors = {"Colors", "Kleuren", "Farben", "Couleurs", "Colores", "Colori", "Farver", "Färger"};
constexpr TLanguageStrings TextColorsTitle = {"Color settings", "Kleurinstellingen", "Farbeinstellungen",
                                              "Paramètres de couleur", "Configuración de colores", "Impostazioni colori",
                                              "Farveindstillinger", "Färginställningar"};
constexpr TLanguageStrings TextScale = {"Scale", "Schaal", "Maßstab", "Échelle", "Escala", "Scala", "Skala", "Skala"};
constexpr TLanguageStrings TextScaleTitle = {"Scale settings", "Schaalinstellingen", "Maßstabseinstellungen",
                                             "Paramètres d'échelle", "Configuración de escala", "Impostazioni scala",
                                             "Skalaindstillinger", "Skalinställningar"};
constexpr TLanguageStrings TextScreen = {"Screen", "Scherm", "Bildschirm", "Écran", "Pantalla", "Schermo", "Skærm", "Skärm"};
constexpr TLanguageStrings TextScreenTitle = {"Screen settings", "Scherminstellingen", "Bildschirmeinstellungen",
                                              "Paramètres d'écran", "Configuración de pantalla", "Impostazioni schermo",
                                              "Skærmindstillinger", "Skärminställningar"};
constexpr TLanguageStrings TextTracks = {"Tracks", "Sporen", "Tracks", "Traces", "Tracks", "Tracce", "Spor", "Spår"};
constexpr TLanguageStrings TextTracksTitle = {"Track settings", "Spoorinstellingen", "Track-Einstellungen",
                                              "Paramètres de trace", "Configuración de tracks", "Impostazioni traccia",
                                              "Sporindstillinger", "Spårinställningar"};
constexpr TLanguageStrings TextCursorSize = {"Cursor size", "Cursorgrootte", "Cursorgröße", "Taille du curseur",
                                             "Tamaño del cursor", "Dimensione cursore", "Markørstørrelse", "Markörstorlek"};
constexpr TLanguageStrings TextIntensity = {"Night view intensity", "Intensiteit nachtweergave", "Helligkeit der Nachtansicht",
                                            "Intensité de la vue de nuit", "Intensidad de la vista nocturna",
                                            "Intensità vista notturna", "Intensitet for natvisning", "Intensitet för nattvisning"};
constexpr TLanguageStrings TextSmall = {"small", "klein", "klein", "petit", "pequeño", "piccolo", "lille", "liten"};
constexpr TLanguageStrings TextMedium = {"medium", "middel", "mittel", "moyen", "mediano", "medio", "mellem", "mellan"};
constexpr TLanguageStrings TextLarge = {"large", "groot", "groß", "grand", "grande", "grande", "stor", "stor"};
constexpr TLanguageStrings TextVectorScale = {"Vector scale", "Vectorschaal", "Vektormaßstab", "Échelle des vecteurs",
                                              "Escala de vectores", "Scala vettori", "Vektorskala", "Vektorskala"};
constexpr TLanguageStrings TextScaleMode = {"Scale mode", "Schaalmodus", "Maßstabsmodus", "Mode d'échelle", "Modo de escala",
                                            "Modalità scala", "Skalatilstand", "Skalläge"};
constexpr TLanguageStrings TextPixelScale = {"Pixel scale", "Pixelschaal", "Pixelmaßstab", "Échelle en pixels",
                                             "Escala en píxeles", "Scala in pixel", "Pixelskala", "Pixelskala"};
constexpr TLanguageStrings TextTimeScale = {"Time scale", "Tijdschaal", "Zeitmaßstab", "Échelle de temps", "Escala de tiempo",
                                            "Scala temporale", "Tidsskala", "Tidsskala"};
constexpr TLanguageStrings TextPixelsPer = {"Pixels per", "Pixels per", "Pixel pro", "Pixels par", "Píxeles por",
                                            "Pixel per", "Pixels pr.", "Pixlar per"};
constexpr TLanguageStrings TextPixels = {"pixels", "pixels", "Pixel", "pixels", "píxeles", "pixel", "pixels", "pixlar"};
constexpr TLanguageStrings TextSegments = {"Number of segments", "Aantal segmenten", "Anzahl der Segmente",
                                           "Nombre de segments", "Número de segmentos", "Numero di segmenti",
                                           "Antal segmenter", "Antal segment"};
constexpr TLanguageStrings TextTimePerSegment = {"Time per segment", "Tijd per segment", "Zeit pro Segment",
                                                 "Durée par segment", "Tiempo por segmento", "Tempo per segmento",
                                                 "Tid pr. segment", "Tid per segment"};
constexpr TLanguageStrings TextPointInterval = {"Point interval", "Puntinterval", "Punktintervall", "Intervalle des points",
                                                "Intervalo de puntos", "Intervallo punti", "Punktinterval", "Punktintervall"};
constexpr TLanguageStrings TextTimeInterval = {"Time interval", "Tijdinterval", "Zeitintervall", "Intervalle de temps",
                                               "Intervalo de tiempo", "Intervallo di tempo", "Tidsinterval", "Tidsintervall"};
constexpr TLanguageStrings TextNoInterval = {"No interval", "Geen interval", "Kein Intervall", "Pas d'intervalle",
                                             "Sin intervalo", "Nessun intervallo", "Intet interval", "Inget intervall"};
constexpr TLanguageStrings TextNoon = {"Noon", "Middag", "Mittag", "Midi", "Mediodía", "Mezzogiorno", "Middag", "Middag"};
constexpr TLanguageStrings TextMinute = {"Minute", "minuut", "Minute", "minute", "minuto", "minuto", "minut", "minut"};
constexpr TLanguageStrings TextMinutes = {"Minutes", "minuten", "Minuten", "minutes", "minutos", "minuti", "minutter", "minuter"};
constexpr TLanguageStrings TextHour = {"Hour", "uur", "Stunde", "heure", "hora", "ora", "time", "timme"};
constexpr TLanguageStrings TextHours = {"Hours", "uur", "Stunden", "heures", "horas", "ore", "timer", "timmar"};
constexpr TLanguageStrings TextGPSCursor = {"GPS cursor", "GPS-cursor", "GPS-Cursor", "Curseur GPS", "Cursor GPS",
                                            "Cursore GPS", "GPS-markør", "GPS-markör"};
constexpr TLanguageStrings TextWithFix = {"With fix", "Met fix", "Mit Fix", "Avec position", "Con posición", "Con fix",
                                          "Med fix", "Med fix"};
constexpr TLanguageStrings TextWithoutFix = {"Without fix", "Zonder fix", "Ohne Fix", "Sans position", "Sin posición",
                                             "Senza fix", "Uden fix", "Utan fix"};
constexpr TLanguageStrings TextChartBackground = {"Chart background", "Kaartachtergrond", "Kartenhintergrund",
                                                  "Fond de carte", "Fondo de carta", "Sfondo carta", "Kortbaggrund",
                                                  "Sjökortsbakgrund"};

// These kinds stay inside this file; only each category's stored name is written to the settings.
enum : uint8_t { KindColors = 0, KindScale = 1, KindScreen = 2, KindTracks = 3 };

// The list order gives the row order (screen, scale, tracks, colours). The image indexes pick
// pictures 0, 3, 1 and 2 of the category frame.
const std::vector<TSettingsCategory>& Categories() {
  static const std::vector<TSettingsCategory> List = {
      {KindScreen, "comScreen", TextScreen, TextScreenTitle, 0},
      {KindScale, "comScale", TextScale, TextScaleTitle, 3},
      {KindTracks, "comTracks", TextTracks, TextTracksTitle, 1},
      {KindColors, "comColors", TextColors, TextColorsTitle, 2},
  };
  return List;
}

// A page: a heading group box filling the page, its grid, and the page's loading flag.
class TCommonPage : public THandlerBoundary<QWidget> {
 public:
  // FS refers to the owning frame's FSettings; the pages write into it directly.
  TCommonPage(TCommonViewSettings& S, const TLanguageStrings& Heading) : FS(S) {
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    FGroup = new QGroupBox(LangStr(Heading), this);
    FGrid = new QGridLayout(FGroup);
    Main->addWidget(FGroup);
    Main->addStretch();
  }

 protected:
  QLabel* Label(const QString& Text) { return new QLabel(Text, FGroup); }
  TCommonViewSettings& FS;
  QGroupBox* FGroup;
  QGridLayout* FGrid;
  // True while initial values are put into widgets, so the valueChanged handlers do not write
  // those values back.
  bool FLoading = false;
};

// The range is 0 to Max, with ticks below; a page step moves one tick interval.
QSlider* NewTrackBar(QWidget* Parent, const char* Name, int Max, int Tick) {
  auto* T = new QSlider(Qt::Horizontal, Parent);
  T->setObjectName(QLatin1String(Name));
  T->setRange(0, Max);
  T->setTickInterval(Tick);
  T->setTickPosition(QSlider::TicksBelow);
  T->setPageStep(Tick);
  T->setMinimumWidth(180);
  return T;
}

// Three marks under a track bar: left, centre, right.
QWidget* Marks(QWidget* Parent, const QString& Left, const QString& Centre, const QString& Right) {
  auto* W = new QWidget(Parent);
  auto* L = new QHBoxLayout(W);
  L->setContentsMargins(0, 0, 0, 0);
  L->addWidget(new QLabel(Left, W));
  L->addStretch();
  L->addWidget(new QLabel(Centre, W));
  L->addStretch();
  L->addWidget(new QLabel(Right, W));
  return W;
}

class TFrameSettingsCommonScreen final : public TCommonPage {
 public:
  explicit TFrameSettingsCommonScreen(TCommonViewSettings& S) : TCommonPage(S, SettingsTexts::General) {
    // Positions 0 to 6 index the seven CursorScales entries, with ticks at 0, 3 and 6 under the
    // small, medium and large marks.
    auto* Cursor = NewTrackBar(FGroup, "TrackBarCursorScale", 6, 3);
    // Intensity in percent, 0 to 60, with ticks at 0, 30 and 60 under the 3%, 30% and 60% marks.
    auto* Night = NewTrackBar(FGroup, "TrackBarNightscreenIntensity", 60, 30);
    auto* Value = new QLabel(FGroup);
    Value->setObjectName(QStringLiteral("LabelNightscreenIntensity"));
    // The label is wide enough for "100%", so the row does not shift as the value changes.
    Value->setMinimumWidth(QFontMetrics(Value->font()).horizontalAdvance(QStringLiteral("100%")));
    FGrid->addWidget(Label(WithColon(TextCursorSize)), 0, 0);
    FGrid->addWidget(Cursor, 0, 1);
    FGrid->addWidget(Marks(FGroup, LangStr(TextSmall), LangStr(TextMedium), LangStr(TextLarge)), 1, 1);
    FGrid->addWidget(Label(WithColon(TextIntensity)), 2, 0);
    FGrid->addWidget(Night, 2, 1);
    FGrid->addWidget(Value, 2, 2);
    FGrid->addWidget(Marks(FGroup, QStringLiteral("3%"), QStringLiteral("30%"), QStringLiteral("60%")), 3, 1);
    FLoading = true;
    Cursor->setValue(FS.CursorSizeIndex);
    // The stored fraction becomes percent: 0.25 gives 25.
    Night->setValue(static_cast<int>(std::lround(FS.NightViewIntensity * 100)));
    FLoading = false;
    const auto ShowIntensity = [this, Value] {
      Value->setText(QString::number(std::lround(FS.NightViewIntensity * 100)) + QLatin1Char('%'));
    };
    ShowIntensity();
    connect(Cursor, &QSlider::valueChanged, this, [this](int V) {
      // The raw index is stored here; ApplyToViewer clamps it before use.
      if (!FLoading) FS.CursorSizeIndex = V;
    });
    connect(Night, &QSlider::valueChanged, this, [this, ShowIntensity](int V) {
      if (FLoading) return;
      // The intensity never drops below 3%. A slider value of 0 or 2 stores 0.03, and the label
      // shows 3%, matching the left mark.
      FS.NightViewIntensity = std::max(V / 100.0f, 0.03f);
      ShowIntensity();
    });
  }
};

// Abbreviation of the speed unit. Other units give an empty name, and the pixel-scale caption then
// has no unit.
QString SpeedUnitName(int32_t Unit) {
  switch (Unit) {
    case UnitKilometresPerHour: return QStringLiteral("km/h");
    case UnitMilesPerHour: return QStringLiteral("mph");
    case UnitKnot: return QStringLiteral("kn");
    case UnitMetresPerSecond: return QStringLiteral("m/s");
    default: return {};
  }
}

TNumberEdit* NamedEdit(QWidget* Parent, const char* Name, double Min, double Max) {
  TNumberEdit* E = NewNumberEdit(Parent, 0, Min, Max);
  E->setObjectName(QLatin1String(Name));
  return E;
}

// editingFinished fires on Return or when focus leaves a valid edit. Context ends the connection
// when the page is destroyed.
void OnLeave(TNumberEdit* Edit, QObject* Context, std::function<void()> Handler) {
  QObject::connect(Edit, &QLineEdit::editingFinished, Context, std::move(Handler));
}

class TFrameSettingsCommonScale final : public TCommonPage {
 public:
  explicit TFrameSettingsCommonScale(TCommonViewSettings& S) : TCommonPage(S, TextVectorScale) {
    // The mode buttons and edits change this ScaleInfo object at once; the viewer gets it only in
    // ApplyToViewer.
    INavScaleInfo& I = *FS.ScaleInfo;
    auto* Pixel = new QRadioButton(LangStr(TextPixelScale), FGroup);
    Pixel->setObjectName(QStringLiteral("RadioButtonPixelScale"));
    auto* Time = new QRadioButton(LangStr(TextTimeScale), FGroup);
    Time->setObjectName(QStringLiteral("RadioButtonTimeScale"));
    // Allowed ranges: 1 to 60 pixels per speed unit, 0 to 20 segments, and 1 to 60 minutes per
    // segment.
    auto* PixelEdit = NamedEdit(FGroup, "EditPixelScale", 1, 60);
    auto* Count = NamedEdit(FGroup, "EditTimeScaleCount", 0, 20);
    auto* Length = NamedEdit(FGroup, "EditTimeScaleTime", 1, 60);
    FGrid->addWidget(Label(WithColon(TextScaleMode)), 0, 0);
    FGrid->addWidget(Pixel, 0, 1, 1, 2);
    FGrid->addWidget(Time, 1, 1, 1, 2);
    QString PixelsPer = LangStr(TextPixelsPer);
    if (const QString Name = SpeedUnitName(FS.SpeedUnit); !Name.isEmpty()) PixelsPer += QLatin1Char(' ') + Name;
    FGrid->addWidget(Label(PixelsPer + QLatin1Char(':')), 2, 0);
    FGrid->addWidget(PixelEdit, 2, 1);
    FGrid->addWidget(Label(LangStr(TextPixels)), 2, 2);
    auto* Heading = Label(LangStr(TextTimeScale));
    QFont Bold = Heading->font();
    Bold.setBold(true);
    Heading->setFont(Bold);
    FGrid->addWidget(Heading, 3, 0, 1, 3);
    FGrid->addWidget(Label(WithColon(TextSegments)), 4, 0);
    FGrid->addWidget(Count, 4, 1);
    FGrid->addWidget(Label(WithColon(TextTimePerSegment)), 5, 0);
    FGrid->addWidget(Length, 5, 1);
    FGrid->addWidget(Label(LangStr(SettingsTexts::Minutes)), 5, 2);
    FGrid->setColumnStretch(3, 1);

    // The engine's modes: 0 pixel scale, 1 time scale.
    (I.GetMode() == 0 ? Pixel : Time)->setChecked(true);
    PixelEdit->SetValue(PixelScaleToShown(I.GetPixelScale(), FS.SpeedUnit));
    Count->SetValue(I.GetTimeCount());
    // The segment length is kept in seconds and shown in whole minutes: 150 s shows as 2.
    Length->SetValue(std::floor(I.GetTimeLength() / 60));
    connect(Pixel, &QRadioButton::clicked, this, [this] { FS.ScaleInfo->SetMode(0); });
    connect(Time, &QRadioButton::clicked, this, [this] { FS.ScaleInfo->SetMode(1); });
    OnLeave(PixelEdit, this, [this, PixelEdit] {
      CommitNumberEdit(PixelEdit);
      // The edit shows pixels per speed unit, but the engine stores speed per pixel in m/s. For
      // example, 10 pixels per knot is 0.1 kn per pixel, about 0.0514 m/s per pixel. The typed
      // text is committed before it is read.
      FS.ScaleInfo->SetPixelScale(UnitConvert(1.0 / double(PixelEdit->AsInteger()), FS.SpeedUnit, UnitMetresPerSecond));
    });
    OnLeave(Count, this, [this, Count] {
      CommitNumberEdit(Count);
      FS.ScaleInfo->SetTimeCount(static_cast<int32_t>(Count->AsInteger()));
    });
    OnLeave(Length, this, [this, Length] {
      CommitNumberEdit(Length);
      // Minutes go back to seconds: 2 gives 120.
      FS.ScaleInfo->SetTimeLength(double(Length->AsInteger()) * 60);
    });
  }
};

// 0 reads as no interval and 86400 as noon. Under an hour the text is in whole minutes, otherwise
// in whole hours. So 900 gives "15 minutes", 3600 "1 hour" and 10800 "3 hours".
QString IntervalText(int32_t Seconds) {
  if (Seconds == 0) return LangStr(TextNoInterval);
  if (Seconds == 86400) return LangStr(TextNoon);
  if (Seconds < 3600) {
    const int M = Seconds / 60;
    return QString::number(M) + QLatin1Char(' ') + LangStr(M == 1 ? TextMinute : TextMinutes);
  }
  const int H = Seconds / 3600;
  return QString::number(H) + QLatin1Char(' ') + LangStr(H == 1 ? TextHour : TextHours);
}

class TFrameSettingsCommonTracks final : public TCommonPage {
 public:
  explicit TFrameSettingsCommonTracks(TCommonViewSettings& S) : TCommonPage(S, SettingsTexts::General) {
    // Each list shows one entry per value in seconds; the value is kept as the item data.
    AddList(0, "ComboBoxTrackPointInterval", TextPointInterval,
            {0, 60, 120, 300, 600, 900, 1800, 3600, 10800, 21600, 43200, 86400}, FS.TrackPointInterval);
    AddList(1, "ComboBoxTrackTimeInterval", TextTimeInterval, {0, 900, 1800, 3600, 10800, 21600, 43200, 86400},
            FS.TrackTimeInterval);
    FGrid->setColumnStretch(2, 1);
  }

 private:
  void AddList(int Row, const char* Name, const TLanguageStrings& Caption, std::initializer_list<int32_t> Values,
               int32_t& Field) {
    auto* Combo = new QComboBox(FGroup);
    Combo->setObjectName(QLatin1String(Name));
    for (const int32_t V : Values) Combo->addItem(IntervalText(V), V);
    // A value not in the list selects nothing and is written back unchanged.
    Combo->setCurrentIndex(Combo->findData(Field));
    auto* L = Label(WithColon(Caption));
    L->setBuddy(Combo);
    FGrid->addWidget(L, Row, 0);
    FGrid->addWidget(Combo, Row, 1);
    connect(Combo, &QComboBox::activated, this, [Combo, &Field] { Field = Combo->currentData().toInt(); });
  }
};

class TFrameSettingsCommonColors final : public TCommonPage {
 public:
  explicit TFrameSettingsCommonColors(TCommonViewSettings& S) : TCommonPage(S, SettingsTexts::General) {
    auto* Cursor = new QGroupBox(LangStr(TextGPSCursor), FGroup);
    auto* CursorGrid = new QGridLayout(Cursor);
    AddSwatch(CursorGrid, 0, TextWithFix, "ColorGPSFix", FS.GPSFixColor);
    AddSwatch(CursorGrid, 1, TextWithoutFix, "ColorGPSNoFix", FS.GPSNoFixColor);
    FGrid->addWidget(Cursor, 0, 0, 1, 2);
    AddSwatch(FGrid, 1, TextChartBackground, "ColorClear", FS.ClearColor);
  }

 private:
  void AddSwatch(QGridLayout* Grid, int Row, const TLanguageStrings& Caption, const char* Name, uint32_t& Field) {
    // The swatch starts from Field's current colour.
    auto* Swatch = new TColorSwatch(Field, Grid->parentWidget());
    Swatch->setObjectName(QLatin1String(Name));
    Grid->addWidget(new QLabel(WithColon(Caption), Grid->parentWidget()), Row, 0);
    Grid->addWidget(Swatch, Row, 1);
    // Field takes the swatch's colour when this handler for the button's clicked signal runs.
    connect(Swatch->Button(), &QPushButton::clicked, this, [Swatch, &Field] { Field = Swatch->Color(); });
  }
};

}  // namespace

// Returns the first index whose CursorScales entry is at least Scale; a Scale above all seven
// gives 6.
int CursorSizeIndexOf(double Scale) {
  for (int I = 0; I < 7; ++I)
    if (CursorScales[I] >= Scale) return I;
  return 6;
}

// Converts speed per pixel from m/s into SpeedUnit, then inverts it to pixels per unit, rounded
// and clamped to 1 to 60. For example, 0.0514 m/s per pixel in knots is 0.1, which gives 10.
int PixelScaleToShown(double MetresPerSecondPerPixel, int32_t SpeedUnit) {
  const double PerPixel = UnitConvert(MetresPerSecondPerPixel, UnitMetresPerSecond, SpeedUnit);
  // This test also catches NaN, not only zero and negative values; all of them show 60.
  if (!(PerPixel > 0)) return 60;
  const double Shown = std::round(1 / PerPixel);
  return static_cast<int>(std::clamp(Shown, 1.0, 60.0));
}

TFrameSettingsCommon::TFrameSettingsCommon(QWidget* Parent, THarvex4NavEnv& Env, TFrameViewer& Viewer)
    : TFrameSettingsCategories(Parent, QStringLiteral("View"), "genNone"), FEnv(Env) {
  // A separate scale object is created and filled from the viewer, so scale edits stay apart from
  // the viewer until ApplyToViewer.
  FSettings.ScaleInfo.reset(NavScaleInfoCreate());
  Viewer.Viewer()->GetScaleInfo(*FSettings.ScaleInfo);
  // Colours are swapped into the order the swatches use; Apply converts them back with alpha 255.
  FSettings.GPSFixColor = ColorToRGBSwap(Env.ColorGPSFix);
  FSettings.GPSNoFixColor = ColorToRGBSwap(Env.ColorGPSNoFix);
  FSettings.ClearColor = ColorToRGBSwap(Env.ColorClear);
  FSettings.CursorSizeIndex = CursorSizeIndexOf(Viewer.GetCursorScale());
  FSettings.DistanceSmallUnit = Env.DistanceSmallUnit;
  // No page edits the refresh interval; Apply writes it back clamped to 0.1 to 10.
  FSettings.RefreshInterval = static_cast<float>(std::clamp(Env.GetSlowInterval(), 0.1, 10.0));
  FSettings.NightViewIntensity = static_cast<float>(Env.NightScreenIntensity);
  FSettings.SpeedUnit = Env.SpeedUnit;
  FSettings.TrackPointInterval = Viewer.GetTrackPointInterval();
  FSettings.TrackTimeInterval = Viewer.GetTrackTimeInterval();

  // The stored kind is read before any rows exist; Screen is the default.
  const int Stored = StoredKind(Categories(), KindScreen);
  for (const TSettingsCategory& C : Categories()) {
    QWidget* Page = nullptr;
    switch (C.Kind) {
      case KindScreen: Page = new TFrameSettingsCommonScreen(FSettings); break;
      case KindScale: Page = new TFrameSettingsCommonScale(FSettings); break;
      case KindTracks: Page = new TFrameSettingsCommonTracks(FSettings); break;
      // The default branch builds the colours page, the only kind left in the list.
      default: Page = new TFrameSettingsCommonColors(FSettings); break;
    }
    AddRow(C, Page);
  }
  // Selecting the row shows its page and writes its stored name back at once.
  SelectKind(Stored);
}

TFrameSettingsCommon::~TFrameSettingsCommon() = default;

void TFrameSettingsCommon::Step(std::string_view Name) const {
  // Trace is optional; without it the steps cost nothing.
  if (Trace) Trace(Name);
}

void TFrameSettingsCommon::Apply() {
  Step("Env.SetColorClear");
  FEnv.SetColorClear(ColorToARGB(FSettings.ClearColor, 255));
  Step("Env.SetColorGPSFix");
  FEnv.SetColorGPSFix(ColorToARGB(FSettings.GPSFixColor, 255));
  Step("Env.SetColorGPSNoFix");
  FEnv.SetColorGPSNoFix(ColorToARGB(FSettings.GPSNoFixColor, 255));
  Step("Env.SetSlowInterval");
  FEnv.SetSlowInterval(FSettings.RefreshInterval);
  Step("Env.SetNightScreenIntensity");
  FEnv.SetNightScreenIntensity(FSettings.NightViewIntensity);
}

void TFrameSettingsCommon::ApplyToViewer(TFrameViewer* Viewer) {
  if (!Viewer) return;
  // Step names carry the viewer's name, so a viewer named "Main" traces "Main.SetCursorScale".
  const std::string View = Viewer->Name().toStdString() + '.';
  const auto S = [&](const char* Name) { Step(View + Name); };
  S("SetCursorScale");
  // The clamp keeps the index inside the seven entries of CursorScales.
  Viewer->SetCursorScale(CursorScales[std::clamp(FSettings.CursorSizeIndex, 0, 6)]);
  S("SetScaleInfo");
  Viewer->SetScaleInfo(*FSettings.ScaleInfo);
  S("SetTrackPointInterval");
  Viewer->SetTrackPointInterval(FSettings.TrackPointInterval);
  S("SetTrackTimeInterval");
  Viewer->SetTrackTimeInterval(FSettings.TrackTimeInterval);
  TNavViewerControl* Control = Viewer->Viewer();
  S("SetClearColor");
  // The colours come from Env, not FSettings, so this viewer gets whatever Apply last set there.
  Control->SetClearColor(FEnv.ColorClear);
  S("SetGPSFixColor");
  Control->SetGPSFixColor(FEnv.ColorGPSFix);
  S("SetGPSNoFixColor");
  Control->SetGPSNoFixColor(FEnv.ColorGPSNoFix);
  S("Update");
  // Update runs once, after every setter, so the viewer redraws with all the new values together.
  Control->Update();
}
