#pragma once
// A chart view as stored for the next start and as shown: its centre and its scale, for the tests
// that restore a view.

#include <core/Harvex4Registry.h>
#include <kvlib/geo/KvGeodeticCalibration.h>
#include <mainwindow/KvNavViewerControl.h>

#include <gtest/gtest.h>

#include <QString>

#include <cmath>

// The centre of the view stored under Key (e.g. "ViewerMain\Calibration").
inline TGeoPoint StoredViewCentre(const QString& Key) {
  const TKvPtr<IGeodeticCalibration> C(GeodeticCalibrationCreate());
  TGeoPoint P{};
  EXPECT_TRUE(ReadChartCalibrationAsStored(Key, *C));
  EXPECT_TRUE(C->PixelToGeo({C->GetWidth() / 2.0 - 0.5, C->GetHeight() / 2.0 - 0.5}, P));
  return P;
}

// The turn of the view stored under Key: the bearing of its up direction, radians in [0, 2π).
inline double StoredViewTurn(const QString& Key) {
  const TKvPtr<IGeodeticCalibration> C(GeodeticCalibrationCreate());
  EXPECT_TRUE(ReadChartCalibrationAsStored(Key, *C));
  const double X = C->GetWidth() / 2.0 - 0.5, Y = C->GetHeight() / 2.0 - 0.5;
  TGeoMapPoint A, B;
  EXPECT_TRUE(C->PixelToCoord({X, Y}, A));
  EXPECT_TRUE(C->PixelToCoord({X, Y - 1}, B));
  const double Turn = std::atan2(B.X - A.X, B.Y - A.Y);
  return Turn < 0 ? Turn + 2 * 3.14159265358979323846 : Turn;
}

// The map distance one pixel at the view's centre covers.
inline double ViewScale(const TNavViewerControl& V) {
  const TViewerPixel C = *V.GetViewCenterPixel();
  TGeoMapPoint A, B;
  EXPECT_TRUE(V.GetCalibration()->PixelToCoord({C.X, C.Y}, A));
  EXPECT_TRUE(V.GetCalibration()->PixelToCoord({C.X + 1, C.Y}, B));
  return std::hypot(B.X - A.X, B.Y - A.Y);
}
