#include "FrameRoutes.h"

#include <core/NotAvailableYet.h>

#include <QLabel>
#include <QVBoxLayout>

TFrameRoutes::TFrameRoutes(QWidget* Parent, bool RouteInfoMode, QWidget*, THarvex4NavEnv*)
    : TFrameScaled(Parent), FNote(new QLabel(this)), FRouteInfoMode(RouteInfoMode) {
  auto* Layout = new QVBoxLayout(this);
  FNote->setAlignment(Qt::AlignCenter);
  FNote->setWordWrap(true);
  Layout->addWidget(FNote);
  SetLanguageTexts();
}

void TFrameRoutes::RepaintList() { update(); }
void TFrameRoutes::RepaintGrid() { update(); }
// With no route shown there is nothing any change of a route could refresh.
void TFrameRoutes::NavEnvEvent(TNavChange&) {}
void TFrameRoutes::SelectRoutePoint(INavRoutePoint*) {}
void TFrameRoutes::FillList(INavRoutePoint*) {}
void TFrameRoutes::UpdateHeader() {}
void TFrameRoutes::Rebuild() {}
void TFrameRoutes::SetLanguageTexts() { FNote->setText(LangStr(TextNotAvailableYet)); }
