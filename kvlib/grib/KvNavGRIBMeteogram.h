#pragma once
// The meteogram: up to two GRIB parameters at one position over a time axis, a curve each with its
// value scale (left and right), the selected time marked and the time under the mouse reported.
// The program's control owns it and hands it its size, the mouse and paint requests; the object
// calls OnChange whenever it needs repainting. Values shown: precipitation in mm/h, pressure in
// hPa, speeds in knots, directions in degrees (wind: where it comes from). UI thread.

#include "KvGRIB.h"

#include <kvlib/base/KvError.h>
#include <kvlib/base/KvObject.h>
#include <kvlib/base/KvTypes.h>

#include <QRect>

#include <cstdint>
#include <functional>

class QPainter;

class INavGRIBMeteogram : public IKvObject {
public:
  // Paints every pixel of the meteogram with its top-left corner at (X, Y).
  virtual void Paint(QPainter& Painter, int32_t X, int32_t Y) = 0;
  virtual void SetSize(int32_t Width, int32_t Height) = 0;
  // Client pixels. Never fails (Error stays as it was); the caller checks it like any other.
  virtual void MouseMove(int32_t X, int32_t Y, IKvError*& Error) = 0;
  virtual void MouseLeave() = 0;
  // Reads the curves again from the manager (its files or their settings changed).
  virtual void Refresh() = 0;
  virtual void SetOnChange(std::function<void()> OnChange) = 0;
  // Borrowed; nullptr shows no curves.
  virtual void SetGRIBManager(const IGRIBManager* Manager) = 0;
  // Radians.
  virtual void SetPosition(double Lat, double Lon) = 0;
  virtual void GetPosition(double& Lat, double& Lon) const = 0;
  // Axis 0 (left) or 1 (right); Kind GRIBKindNone to GRIBKindCurrent (others: none); ValueKind
  // GRIBValue… (others: default).
  virtual void SetAxis(int32_t Axis, int32_t Kind, int32_t ValueKind) = 0;
  // The axis's kind, GRIBKindNone when unset or for an axis number other than 0 and 1.
  virtual int32_t GetAxisParameter(int32_t Axis) const = 0;
  virtual int32_t GetAxisValueKind(int32_t Axis) const = 0;
  virtual TDateTime GetStartTime() const = 0;
  virtual void SetStartTime(TDateTime Time) = 0;
  virtual TDateTime GetSelectedTime() const = 0;
  virtual void SetSelectedTime(TDateTime Time) = 0;
  // The time under the mouse while it is over the plot, else 0.
  virtual TDateTime GetCursorTime() const = 0;
  // Length of the time axis; values below 60 s become 60 s. Default one day.
  virtual void SetTimeRange(int32_t Seconds) = 0;
  virtual int32_t GetTimeRange() const = 0;
  // Minutes added to UTC in the time axis labels (default 0).
  virtual void SetUTCOffset(int32_t Minutes) = 0;
  // Curve colours as $00RRGGBB.
  virtual uint32_t GetLeftAxisColor() const = 0;
  virtual uint32_t GetRightAxisColor() const = 0;
  // The curve's colour, $AARRGGBB.
  virtual void SetLeftAxisColorARGB(uint32_t Color) = 0;
  virtual void SetRightAxisColorARGB(uint32_t Color) = 0;
  // The colour of the axis's scale texts, in the program's colour form $00BBGGRR.
  virtual void SetLeftAxisColor(uint32_t Color) = 0;
  virtual void SetRightAxisColor(uint32_t Color) = 0;
  // Where the curves are drawn, in client pixels.
  virtual QRect GetPlotRect() const = 0;
};

INavGRIBMeteogram* NavGRIBMeteogramCreate();
