#pragma once
// One message of the instrument error window: an icon (warning, error, information or
// confirmation, following night view) and a word-wrapped plain text; the panel's height follows
// its text for the width it is given, with a text area of at least 32 pixels. UI thread only.

#include <core/KvFrameScaled.h>

#include <QString>

#include <array>

class TImage;
class TPaintBoxEx;

class TFrameMsgGPSErrorPanel : public TFrameScaled {
  Q_OBJECT
 public:
  explicit TFrameMsgGPSErrorPanel(QWidget* Parent);
  ~TFrameMsgGPSErrorPanel() override;

  // Shown as plain text: CR LF pairs are line breaks, nothing else is interpreted.
  void SetText(const QString& Text);
  const QString& Text() const { return FText; }
  // 0 warning, 1 error, 2 information, 3 confirmation.
  void SetImage(int Type);
  int ImageType() const { return FImageType; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int Width) const override;
  QSize sizeHint() const override;

 private:
  int TextHeight(int TextWidth) const;

  QString FText;
  int FImageType = 0;
  std::array<TImage*, 4> FImages{};
  TPaintBoxEx* FPaintBoxMsg = nullptr;
};
