/*
 * Small widget helpers shared by the import and download pages: a bold label, a framed box that
 * paints a waypoint type's icon, and the text that names a type.
 */
#include "ImportPageKit.h"

#include "ImportTexts.h"

#include <core/KvDrawing.h>
#include <core/KvLibWaypoints.h>
#include <core/KvNightColors.h>
#include <core/LanguageStrings.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <QLabel>
#include <QPainter>

namespace {

class TTypeIconBox final : public QWidget {
 public:
  // Holds a reference to the page's pointer, not a copy of it, so each paint shows the type chosen
  // by then; the size is fixed at 40 by 40.
  TTypeIconBox(IWaypointType* const& Type, QWidget* Parent) : QWidget(Parent), FType(Type) { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.setPen(palette().color(QPalette::Mid));
    P.drawRect(rect().adjusted(0, 0, -1, -1));
    DrawIconCentered(FType ? FType->GetIcon() : nullptr, P, rect().adjusted(1, 1, -1, -1), 0.5, 4, CheckerColor1(),
                     CheckerColor2(), false);
  }

 private:
  IWaypointType* const& FType;
};

}  // namespace

QLabel* CreateBoldLabel(QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  QFont F = Label->font();
  F.setBold(true);
  Label->setFont(F);
  return Label;
}

QWidget* CreateTypeIconBox(IWaypointType* const& Type, QWidget* Parent) { return new TTypeIconBox(Type, Parent); }

QString TypeChoiceText(const IWaypointType* Type) {
  // Type must not be null.
  return Type->IsDefault() ? LangStr(ImportTexts::DefaultType) : GetWaypointItemName(Type);
}
