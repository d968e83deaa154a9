/*
 * Fills a chart information frame from the chosen chart's header. The combo box picks a chart;
 * SetChart stores it and calls Fill, which rebuilds two list models row by row: FillInfo builds
 * the header's sections and FillAdditional lists the chart's extra files. Fill then spans the
 * header rows across the info list. Both tree views use the same delegate class, which draws group
 * rows and bottom lines, and both feed this frame's event filter, which marks the link row under
 * the mouse. A click on a link row goes to OpenLink, which shows its text or file in the borrowed
 * HTML viewer.
 */
#include "FraChartInfo.h"

#include "ChartCombo.h"
#include "ChartDialogTexts.h"
#include "ChartInfoListModel.h"
#include "ChartTexts.h"

#include <core/FraHTMLViewer.h>
#include <core/Harvex4NavEnv.h>
#include <core/KvDrawing.h>
#include <core/KvInstalledCharts.h>
#include <core/KvLibBinding.h>
#include <core/KvLibCharts.h>
#include <core/KvLibNavigation.h>
#include <core/KvNightscreen.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>
#include <kvlib/charts/KvZRC2Chart.h>
#include <kvlib/geo/KvAngleText.h>

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {

// A year of 365 days of 86400 seconds. It turns an annual drift stored per second into a drift per
// year.
constexpr double SecondsPerYear = 31536000.0;

// Each text holds its eight languages in one fixed order, and LangStr picks the one in use.
#define TEXT(Name, En, Nl, De, Fr, Es, It, Da, Sv) constexpr TLanguageStrings Name = {En, Nl, De, Fr, Es, It, Da, Sv}
TEXT(TextGeneral, "General", "Algemeen", "Allgemein", "Général", "General", "Generale", "Generelt", "Allmänt");
TEXT(TextChartset, "Chartset", "Kaartserie", "Kartensatz", "Jeu de cartes", "Juego de cartas", "Serie di carte", "Kortsæt",
     "Sjökortsserie");
TEXT(TextEdition, "Edition", "Editie", "Ausgabe", "Édition", "Edición", "Edizione", "Udgave", "Utgåva");
TEXT(TextScale, "Original scale", "Oorspronkelijke schaal", "Originalmaßstab", "Échelle d'origine", "Escala original",
     "Scala originale", "Oprindelig målestok", "Ursprunglig skala");
TEXT(TextDepthUnits, "Depth units", "Diepte-eenheden", "Tiefeneinheiten", "Unités de profondeur", "Unidades de profundidad",
     "Unità di profondità", "Dybdeenheder", "Djupenheter");
TEXT(TextHeightUnits, "Height units", "Hoogte-eenheden", "Höheneinheiten", "Unités de hauteur", "Unidades de altura",
     "Unità di altezza", "Højdeenheder", "Höjdenheter");
TEXT(TextRevisionDate, "Revision date", "Revisiedatum", "Revisionsdatum", "Date de révision", "Fecha de revisión",
     "Data di revisione", "Revisionsdato", "Revisionsdatum");
TEXT(TextVersion, "ZRC2 version", "ZRC2-versie", "ZRC2-Version", "Version ZRC2", "Versión ZRC2", "Versione ZRC2",
     "ZRC2-version", "ZRC2-version");
TEXT(TextDatum, "Chart datum", "Kaartdatum", "Kartendatum", "Système géodésique", "Datum de la carta", "Datum della carta",
     "Kortdatum", "Sjökortsdatum");
TEXT(TextRelWGS84, "rel. to WGS-84", "t.o.v. WGS-84", "bzgl. WGS-84", "par rapport à WGS-84", "resp. a WGS-84",
     "risp. a WGS-84", "ift. WGS-84", "rel. WGS-84");
TEXT(TextByParameters, "by parameters", "via parameters", "über Parameter", "par paramètres", "por parámetros",
     "tramite parametri", "via parametre", "via parametrar");
TEXT(TextVariationHeader, "Magnetic variation", "Magnetische variatie", "Missweisung", "Déclinaison magnétique",
     "Declinación magnética", "Declinazione magnetica", "Misvisning", "Missvisning");
TEXT(TextVariation, "Variation", "Variatie", "Missweisung", "Déclinaison", "Declinación", "Declinazione", "Misvisning",
     "Missvisning");
TEXT(TextDrift, "Anual drift", "Jaarlijkse verandering", "Jährliche Änderung", "Variation annuelle", "Variación anual",
     "Variazione annua", "Årlig ændring", "Årlig ändring");
TEXT(TextMeasuring, "Measuring date", "Meetdatum", "Messdatum", "Date de mesure", "Fecha de medición", "Data di misura",
     "Målingsdato", "Mätdatum");
TEXT(TextUpdate, "Update", "Bijwerking", "Aktualisierung", "Mise à jour", "Actualización", "Aggiornamento", "Opdatering",
     "Uppdatering");
TEXT(TextLastUpdated, "Last updated", "Laatst bijgewerkt", "Zuletzt aktualisiert", "Dernière mise à jour",
     "Última actualización", "Ultimo aggiornamento", "Senest opdateret", "Senast uppdaterad");
TEXT(TextInformation, "Information", "Informatie", "Information", "Information", "Información", "Informazioni",
     "Information", "Information");
TEXT(TextDigitalCopy, "Digital copy", "Digitale kopie", "Digitale Kopie", "Copie numérique", "Copia digital", "Copia digitale",
     "Digital kopi", "Digital kopia");
TEXT(TextMadeBy, "Made by", "Gemaakt door", "Erstellt von", "Réalisée par", "Realizada por", "Realizzata da", "Lavet af",
     "Gjord av");
TEXT(TextSourceHeader, "Copyright source material", "Auteursrecht bronmateriaal", "Urheberrecht des Quellmaterials",
     "Droits d'auteur des sources", "Derechos de autor del material fuente", "Copyright del materiale di origine",
     "Ophavsret til kildemateriale", "Upphovsrätt för källmaterial");
TEXT(TextPublisher, "Publisher", "Uitgever", "Herausgeber", "Éditeur", "Editor", "Editore", "Udgiver", "Utgivare");
TEXT(TextCopyright, "Copyright", "Auteursrecht", "Urheberrecht", "Droits d'auteur", "Derechos de autor", "Copyright",
     "Ophavsret", "Upphovsrätt");
TEXT(TextChartName, "Chart name", "Kaartnaam", "Kartenname", "Nom de la carte", "Nombre de la carta", "Nome della carta",
     "Kortnavn", "Sjökortsnamn");
TEXT(TextAdditional, "Additional information", "Aanvullende informatie", "Zusätzliche Informationen",
     "Informations complémentaires", "Información adicional", "Informazioni aggiuntive", "Yderligere oplysninger",
     "Ytterligare information");
TEXT(TextNoAdditional, "< no additional information >", "< geen aanvullende informatie >",
     "< keine zusätzlichen Informationen >", "< aucune information complémentaire >", "< sin información adicional >",
     "< nessuna informazione aggiuntiva >", "< ingen yderligere oplysninger >", "< ingen ytterligare information >");
TEXT(TextBadPath, "The file lies outside the chart's folder and is not opened.",
     "Het bestand ligt buiten de map van de kaart en wordt niet geopend.",
     "Die Datei liegt außerhalb des Kartenordners und wird nicht geöffnet.",
     "Le fichier se trouve hors du dossier de la carte et n'est pas ouvert.",
     "El archivo está fuera de la carpeta de la carta y no se abre.",
     "Il file si trova fuori dalla cartella della carta e non viene aperto.",
     "Filen ligger uden for kortets mappe og åbnes ikke.", "Filen ligger utanför sjökortets mapp och öppnas inte.");
#undef TEXT

// Degrees with one decimal, then "° " and E for east (or zero), W for west.
QString EastWest(double Degrees) {
  // The sign alone picks the letter, even when the rounded text is 0.0: -0.04 gives "0.0° W", and
  // -3.26 gives "3.3° W".
  return QString::number(std::fabs(Degrees), 'f', 1) + QStringLiteral("° ") + (Degrees >= 0 ? u'E' : u'W');
}

// Latitudes get N and S as hemisphere letters; any other kind gets E and W. Format is the user's
// position format from the environment, passed through unchanged.
QString Angle(double Radians, int Format, int Kind) {
  QString Text;
  AngleToHemisphereText(3, Kind == AngleKindLatitude ? u'N' : u'E', Kind == AngleKindLatitude ? u'S' : u'W', Radians,
                        Format, Kind, 0, Text);
  return Text;
}

// Section headers as group rows, and a line under the last row of each section. Colours are read
// at every paint, so night view recolours an open list at once.
class TChartInfoDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Room below the text for the bottom line, which would otherwise cover underscores.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // The extra 2 pixels are the same for every row, so the uniform row heights set in NewList
    // still hold.
    return QStyledItemDelegate::sizeHint(Option, Index) + QSize(0, 2);
  }

  // Ordinary rows paint as the style does, plus a line along their bottom when the model asks for
  // one. Group rows paint a group cell and their caption instead.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const QPalette& Pal = Option.palette;
    if (!Index.data(TChartInfoListModel::GroupRowRole).toBool()) {
      QStyledItemDelegate::paint(Painter, Option, Index);
      if (Index.data(TChartInfoListModel::BottomLineRole).toBool())
        DrawBottomLine(*Painter, Option.rect, Pal.color(QPalette::Button));
      return;
    }
    // The group cell takes its fill and edge colours from the current palette, so a palette change
    // shows at the next paint.
    PaintGroupRowCell(*Painter, Option.rect, true, true, Pal.color(QPalette::Button), Pal.color(QPalette::Dark), false);
    QStyleOptionViewItem Opt(Option);
    // initStyleOption takes the row's font and text from the model; the bare Option passed in may
    // not carry them.
    initStyleOption(&Opt, Index);
    // The caption is inset 4 px on each side. In a 200 px wide cell it gets 192 px and is cut with
    // an ellipsis beyond that.
    const QRect Text = Option.rect.adjusted(4, 0, -4, 0);
    // save and restore keep the font and pen set here from carrying over into the cells painted
    // after this one.
    Painter->save();
    Painter->setFont(Opt.font);
    Painter->setPen(Pal.color(QPalette::ButtonText));
    Painter->drawText(Text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      Opt.fontMetrics.elidedText(Opt.text, Qt::ElideRight, Text.width()));
    Painter->restore();
  }
};

// Makes a read-only flat list with no root decoration, header, selection or editing. Mouse
// tracking lets the viewport receive mouse moves with no button held, which the frame's event
// filter needs to mark the link under the mouse.
QTreeView* NewList(QWidget* Parent, const char* Name, TChartInfoListModel* Model) {
  auto* View = new QTreeView(Parent);
  View->setItemDelegate(new TChartInfoDelegate(View));
  View->setObjectName(QString::fromLatin1(Name));
  View->setRootIsDecorated(false);
  View->setUniformRowHeights(true);
  View->setHeaderHidden(true);
  View->setSelectionMode(QAbstractItemView::NoSelection);
  View->setEditTriggers(QAbstractItemView::NoEditTriggers);
  View->setMouseTracking(true);
  View->setModel(Model);
  View->header()->setStretchLastSection(true);
  return View;
}

}  // namespace

// Builds and lays out the widgets, wires their events, then hands the link colour to the models
// and sets the texts. UpdateLanguage runs Fill, so both lists show their no-chart rows until a
// chart is set.
TFrameChartInfo::TFrameChartInfo(QWidget* DockablePanel, const THarvex4NavEnv& Env) : TFrameScaled(DockablePanel), FEnv(Env) {
  setObjectName(QStringLiteral("FrameChartInfo"));
  FLabelChart = new QLabel(this);
  FLabelChart->setObjectName(QStringLiteral("LabelChart"));
  FComboBoxCharts = new QComboBox(this);
  FComboBoxCharts->setObjectName(QStringLiteral("ComboBoxCharts"));
  // With this policy the combo's width does not follow the length of its longest chart name.
  FComboBoxCharts->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FLabelChart->setBuddy(FComboBoxCharts);
  FInfoModel = new TChartInfoListModel(2, this);
  FAdditionalModel = new TChartInfoListModel(1, this);
  FListViewInfo = NewList(this, "ListViewInfo", FInfoModel);
  // The caption column fits its widest caption, and the stretched last column takes the rest of
  // the width for the values.
  FListViewInfo->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  FListViewAdditional = NewList(this, "ListViewAdditional", FAdditionalModel);
  FBevelSpacer02 = new QWidget(this);
  FBevelSpacer02->setObjectName(QStringLiteral("BevelSpacer02"));
  FBevelSpacer02->setFixedHeight(4);

  // Spare height is shared three parts to the info list for one part to the additional list.
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(4, 4, 4, 4);
  L->addWidget(FLabelChart);
  L->addWidget(FComboBoxCharts);
  L->addSpacing(4);
  L->addWidget(FListViewInfo, 3);
  L->addWidget(FBevelSpacer02);
  L->addWidget(FListViewAdditional, 1);

  // activated fires only for the user's own picks, not for the selection SetChart makes, so
  // choosing a chart does not call back into itself.
  connect(FComboBoxCharts, &QComboBox::activated, this, [this](int Index) { SetChart(ChartOfItem(*FComboBoxCharts, Index)); });
  for (QTreeView* View : {FListViewInfo, FListViewAdditional}) {
    // The filter sits on the viewports because a tree view's mouse events arrive at its viewport.
    View->viewport()->installEventFilter(this);
    connect(View, &QTreeView::clicked, this, [this, View](const QModelIndex& Index) { OpenLink(View, Index); });
  }
  // The link colour is registered with the night screen, which converts it for night view; the
  // listener then hands the converted colour to both models.
  if (INightScreen* Night = NightScreen()) {
    Night->RegisterColor(FLinkColor);
    Night->AddListener(&TFrameChartInfo::NightListener, this);
  }
  // Gives the models the link colour now, before any night change has happened.
  NightChanged();
  UpdateLanguage();
}

// Undoes both registrations, so the night screen keeps no pointer to this frame or its colour once
// the frame is gone.
TFrameChartInfo::~TFrameChartInfo() {
  if (INightScreen* Night = NightScreen()) {
    Night->RemoveListener(&TFrameChartInfo::NightListener, this);
    Night->UnregisterColor(FLinkColor);
  }
}

// A static callback: Data is the this pointer that was passed to AddListener.
void TFrameChartInfo::NightListener(void* Data, INightScreen*, int32_t) { static_cast<TFrameChartInfo*>(Data)->NightChanged(); }

void TFrameChartInfo::NightChanged() {
  FInfoModel->SetLinkColor(TColorToQColor(FLinkColor));
  FAdditionalModel->SetLinkColor(TColorToQColor(FLinkColor));
}

// FillChartCombo is given the current chart and returns the chart to show, which SetChart then
// stores, selects and fills in.
void TFrameChartInfo::SetInstalledCharts(const TInstalledCharts& Charts) {
  SetChart(FillChartCombo(*FComboBoxCharts, Charts, FChart));
}

// Refills the lists on every call, even when Chart is the one already shown.
void TFrameChartInfo::SetChart(const IZRC2Chart* Chart) {
  FChart = Chart;
  SelectChartItem(*FComboBoxCharts, Chart);
  Fill();
}

void TFrameChartInfo::UpdateLanguage() {
  FLabelChart->setText(LangStr(ChartTexts::ChartCaption));
  Fill();
}

// Clears and rebuilds both models. Rows that are not headers get a span of false, so a row index
// that held a header in the previous fill loses its span.
void TFrameChartInfo::Fill() {
  FillInfo();
  FillAdditional();
  // Section headers take the whole width of the list.
  for (int R = 0; R < FInfoModel->rowCount(); ++R)
    FListViewInfo->setFirstColumnSpanned(R, {}, FInfoModel->Rows()[size_t(R)].Header);
}

// With no chart, info or header, the list holds a single header row with the no-chart text and
// nothing else. Otherwise sections are added in a fixed order, and each one after General is added
// only when its data is present.
void TFrameChartInfo::FillInfo() {
  TChartInfoListModel& M = *FInfoModel;
  M.Clear();
  const IZRC2ChartInfo* Info = FChart ? FChart->GetInfo() : nullptr;
  const IZRC2ChartHeader* H = Info ? Info->GetHeader() : nullptr;
  if (!H) {
    M.AddRow(true, false, {}, {}, LangStr(ChartTexts::NoChart));
    return;
  }
  // Row adds a caption with its value. Header adds a caption alone, which the delegate draws as a
  // group row.
  auto Row = [&M](const TLanguageStrings& Caption, const QString& Value) { M.AddRow(false, false, {}, Value, LangStr(Caption)); };
  auto Header = [&M](const TLanguageStrings& Caption) { M.AddRow(true, false, {}, {}, LangStr(Caption)); };
  Header(TextGeneral);
  Row(TextChartset, GetChartSetName(H));
  // An edition number of 0 gets no row.
  if (H->GetEditionNumber() != 0) Row(TextEdition, QString::number(H->GetEditionNumber()));
  Row(TextScale, GetChartOriginalScale(H));
  Row(TextDepthUnits, GetChartDepthUnits(H));
  Row(TextHeightUnits, GetChartHeightUnits(H));
  Row(TextRevisionDate, GetChartRevisionDate(H));
  Row(TextVersion, VersionToStr(GetChartVersion(Info), 4));
  const TZRC2ChartDatum* Datum = H->GetDatum();
  const QString Note = GetChartDatumNote(H);
  QString DatumText;
  bool HasDatum = true;
  // Kind 0 names the datum, kind 1 gives a shift in latitude and longitude, and kind 2 uses
  // parameters; any other kind gets no row. For kind 1 the text reads as the latitude shift, " /
  // ", the longitude shift, then the text saying it is relative to WGS-84.
  switch (Datum->Kind) {
    case 0: {
      // A chart that names only its horizontal datum (a GeoTIFF) shows that name without a dangling dash.
      QStringList Names{KvStrToString(&Datum->Name1), KvStrToString(&Datum->Name2)};
      Names.removeAll(QString());
      // With both names the text is "A - B"; with only the first name it is "A".
      DatumText = Names.join(QStringLiteral(" - "));
      break;
    }
    case 1:
      DatumText = Angle(Datum->ShiftLat, FEnv.PositionFormat, AngleKindLatitude) + QStringLiteral(" / ") +
                  Angle(Datum->ShiftLon, FEnv.PositionFormat, AngleKindLongitude) + u' ' + LangStr(TextRelWGS84);
      break;
    case 2:
      DatumText = LangStr(TextByParameters);
      break;
    default:
      HasDatum = false;
  }
  // A datum the engine does not know: its positions are taken as WGS 84, which the user must know.
  if (HasDatum) Row(TextDatum, Note.isEmpty() ? DatumText : DatumText + QStringLiteral(" (") + Note + u')');
  const TZRC2MagneticVariation* Variation = H->GetMagneticVariation();
  // The section shows only when the header marks the variation as present.
  if (Variation && Variation->Present) {
    Header(TextVariationHeader);
    // The variation is stored in radians and shown in degrees: 0.0524 rad gives 3.0023°, shown as
    // "3.0° E".
    Row(TextVariation, EastWest(Variation->Variation * 180.0 / std::numbers::pi));
    if (Variation->AnnualDrift != 0)
      Row(TextDrift, EastWest(Variation->AnnualDrift * SecondsPerYear * 180.0 / std::numbers::pi));
    Row(TextMeasuring, LocalLongDate(Variation->MeasuringDate, 0));
  }
  const IZRC2ChartUpdate* Update = Info->GetUpdate();
  // An update date of 0 or less counts as no update, and the whole section is left out.
  if (Update && Update->GetDate() > 0) {
    const int32_t Offset = FEnv.GetUTCOffset();
    Header(TextUpdate);
    // The date is shown with the environment's UTC offset, and the suffix states which offset was
    // used.
    Row(TextLastUpdated, LocalLongDateTime(Update->GetDate(), Offset) + UTCOffsetSuffix(Offset));
    const QString Text = GetChartUpdateInfo(Update);
    // The second argument true makes this a link row whose value is the update text. OpenLink
    // shows that text in full in the viewer.
    if (!Text.isEmpty()) M.AddRow(false, true, {}, Text, LangStr(TextInformation));
  }
  const QString Maker = GetChartCopyMaker(H);
  if (!Maker.isEmpty()) {
    Header(TextDigitalCopy);
    Row(TextMadeBy, Maker);
  }
  const QString Publisher = GetChartSourcePublisher(H);
  if (!Publisher.isEmpty()) {
    Header(TextSourceHeader);
    Row(TextPublisher, Publisher);
    Row(TextCopyright, GetChartSourceCopyright(H));
    Row(TextChartName, GetChartSourceName(H));
  }
}

// The list and the spacer above it are hidden whenever there are no files, including when there is
// no chart, yet the model is still filled. With no header the model gets only the no-chart row.
void TFrameChartInfo::FillAdditional() {
  TChartInfoListModel& M = *FAdditionalModel;
  M.Clear();
  const IZRC2ChartInfo* Info = FChart ? FChart->GetInfo() : nullptr;
  const IZRC2ChartHeader* H = Info ? Info->GetHeader() : nullptr;
  const int32_t Count = H ? H->GetAdditionalInfoCount() : 0;
  FListViewAdditional->setVisible(Count > 0);
  FBevelSpacer02->setVisible(Count > 0);
  if (!H) {
    M.AddRow(false, false, {}, LangStr(ChartTexts::NoChart), {}, true);
    return;
  }
  M.AddRow(true, false, {}, {}, LangStr(TextAdditional));
  if (Count == 0) M.AddRow(false, false, {}, LangStr(TextNoAdditional), {}, true);
  // Each file name is resolved against the chart's own file name.
  const QString ChartFile = GetChartFileName(Info);
  for (int32_t I = 0; I < Count; ++I) {
    int32_t Kind = 0;
    QString File, Caption;
    GetChartAdditionalInfo(H, I, Kind, File, Caption);
    // "" when the name leads outside the chart's folder: the row then opens nothing.
    M.AddRow(false, true, ChartFolderFileName(ChartFile, File), Caption, {});
  }
}

// Acts only on link cells, and only when both a viewer and a chart are set; any other click does
// nothing.
void TFrameChartInfo::OpenLink(const QTreeView* View, const QModelIndex& Index) {
  // The clicked view decides which model the row is read from.
  const TChartInfoListModel* M = View == FListViewInfo ? FInfoModel : FAdditionalModel;
  if (!M->IsLinkCell(Index) || !FHTMLViewer || !FChart) return;
  const TChartInfoRow& R = M->Rows()[size_t(Index.row())];
  // The viewer's caption names the chart the text belongs to.
  FHTMLViewer->SetCaption(LangStr(TextAdditional) + QStringLiteral(" (") + GetChartName(FChart) + u')');
  if (View == FListViewInfo) {
    // The text comes from the chart file: shown as text, never as markup.
    FHTMLViewer->ShowText(QStringLiteral("<p style=\"font-size: 8pt; font-family: courier new;\">") +
                          R.Value.toHtmlEscaped() + QStringLiteral("</p>"));
  } else if (R.Target.isEmpty()) {
    // The fixed message is escaped as well before it goes into the markup.
    FHTMLViewer->ShowText(QStringLiteral("<p>") + LangStr(TextBadPath).toHtmlEscaped() + QStringLiteral("</p>"));
  } else {
    FHTMLViewer->ShowPackedFile(R.Target);
  }
}

// Handles only mouse moves and leaves on the two viewports. It consumes nothing: it always returns
// the base class's result, so the views still receive every event.
bool TFrameChartInfo::eventFilter(QObject* Watched, QEvent* Event) {
  for (QTreeView* View : {FListViewInfo, FListViewAdditional}) {
    if (Watched != View->viewport()) continue;
    auto* M = static_cast<TChartInfoListModel*>(View->model());
    if (Event->type() == QEvent::MouseMove) {
      const QModelIndex Index = View->indexAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
      const bool Hot = M->IsLinkCell(Index);
      // A hot row of -1 means none; the pointing hand shows only over a link cell.
      M->SetHotRow(Hot ? Index.row() : -1);
      View->viewport()->setCursor(Hot ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (Event->type() == QEvent::Leave) {
      // Leaving the viewport clears the mark, so no row stays highlighted after the mouse has
      // gone.
      M->SetHotRow(-1);
      View->viewport()->unsetCursor();
    }
  }
  return TFrameScaled::eventFilter(Watched, Event);
}
