#pragma once
// The page that asks the user to make an NMEA receiver ready to receive before the upload starts.
// UI thread.

#include <core/KvFrameScaled.h>

class QLabel;
class TImage;

class TFrameTransferInstructions final : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameTransferInstructions(QWidget* Parent = nullptr);
  ~TFrameTransferInstructions() override;

  QLabel* LabelInstructions() const { return FLabelInstructions; }

 private:
  TImage* FImage = nullptr;
  QLabel* FLabelInstructions = nullptr;
};
