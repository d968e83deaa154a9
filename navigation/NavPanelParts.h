#pragma once
// Pieces shared by the navigation panels: number texts, clickable captions, the placing of a frame
// in its dockable panel, common texts, and the blinking alarm strips of the anchor guard and the
// proximity alarm. UI thread only.

#include <core/LanguageStrings.h>

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class TImage;
class TPaintBoxEx;
class TPanelEx;

// Number in fixed notation with up to 7 significant digits and Decimals decimals, in the user's
// locale.
QString NavFixedText(double Value, int Decimals);

// Calls Click when Label is released under the left mouse button (labels standing for the caption
// of the check box beside them); the filter lives as long as Label.
void ConnectLabelClick(QLabel* Label, std::function<void()> Click);

// Frame fills DockablePanel (nothing when there is none or it has a layout already).
void PlaceInDockablePanel(QWidget* DockablePanel, QWidget* Frame);

namespace NavPanelTexts {
inline constexpr TLanguageStrings SuppressAlarm = {"Suppress alarm", "Alarm onderdrukken", "Alarm unterdrücken",
                                                   "Supprimer l'alarme", "Suprimir alarma", "Sopprimi allarme",
                                                   "Undertryk alarm", "Undertryck larm"};
inline constexpr TLanguageStrings Distance = {"Distance", "Afstand", "Abstand", "Distance",
                                              "Distancia", "Distanza", "Afstand", "Avstånd"};
}  // namespace NavPanelTexts

// A red-bordered strip above the panel's contents with a picture at each end and "!!! ALARM !!!"
// in bold, and a red bar of 5 pixels below them. The two pictures are registered with the night
// screen for the strips' life; colours are read from the night colour table at every blink.
class TNavAlarmStrips {
 public:
  // Top and Bottom are created as children of Parent (hidden); the owner puts them into its layout.
  explicit TNavAlarmStrips(QWidget* Parent);
  ~TNavAlarmStrips();
  TNavAlarmStrips(const TNavAlarmStrips&) = delete;
  TNavAlarmStrips& operator=(const TNavAlarmStrips&) = delete;

  QWidget* Top() const;
  QWidget* Bottom() const;
  QLabel* LabelAlarm() const { return FLabelAlarm; }
  void SetVisible(bool Visible);
  bool IsVisible() const;
  // Light: light background with the label in red; else red background with the label in the
  // window colour.
  void Paint(bool Light);
  bool IsLight() const { return FLight; }
  void SetLanguageTexts();

 private:
  TPanelEx* FBorder = nullptr;
  TPanelEx* FContents = nullptr;
  TImage* FImageLeft = nullptr;
  TImage* FImageRight = nullptr;
  QLabel* FLabelAlarm = nullptr;
  TPaintBoxEx* FShapeBottom = nullptr;
  bool FLight = false;
};
