#pragma once
// The download wizard's page of the Timex data recorder: reads the recorder's memory (Download,
// on entering the page), lists its sessions for the user to choose, hands copies of the chosen
// ones to the wizard (GetSelectedSessions, on Finish) and clears the recorder's memory. The
// hidden Load and Save buttons keep an image in a "Timex GPS data" file. UI thread.
//
// The wizard's use: Download() false keeps the wizard where it is (the user was told why);
// GetSelectedSessions into a vector, then SaveTimexSessionTracks (TimexUtils.h) with the clock's
// UTC offset and the track folder; its Error goes to the user and keeps the wizard on the page.

#include "KvTimex.h"

#include <core/KvFrameScaled.h>

#include <vector>

class QPushButton;
class QTabWidget;
class TGroupedTreeView;
class TTimexSessionListModel;

class TFrameDownloadTimex final : public TFrameScaled {
  Q_OBJECT
 public:
  // Api: the recorder library (borrowed); nullptr takes the program's (TimexProgramApi).
  explicit TFrameDownloadTimex(const TTimexApi* Api = nullptr, QWidget* Parent = nullptr);
  ~TFrameDownloadTimex() override;

  // Connects, reads and lists the sessions, releases the recorder. False (after a message) when
  // the recorder is not connected or its data cannot be read; a damaged image lists the sessions
  // before the damage, says so, and gives true.
  bool Download();
  // Appends a copy of every selected session, in list order; the copies are the caller's. True.
  bool GetSelectedSessions(std::vector<TTimexSession>& List) const;

  void ButtonClearDataRecorderClick();
  void ButtonLoadClick();
  void ButtonSaveClick();
  // What Load and Save do with the file chosen; errors are shown, nothing is lost.
  void LoadFile(const QString& FileName);
  void SaveFile(const QString& FileName);

  const TTimex& Timex() const { return FTimex; }
  TGroupedTreeView* ListView() const { return FListView; }
  QTabWidget* PageControl() const { return FPageControl; }
  QPushButton* ButtonClearDataRecorder() const { return FButtonClearDataRecorder; }
  QPushButton* ButtonLoad() const { return FButtonLoad; }
  QPushButton* ButtonSave() const { return FButtonSave; }

 private:
  void Refill();
  void ReportDamage();

  TTimex FTimex;
  TTimexSessionListModel* FModel = nullptr;
  QTabWidget* FPageControl = nullptr;
  TGroupedTreeView* FListView = nullptr;
  QPushButton* FButtonClearDataRecorder = nullptr;
  QPushButton* FButtonLoad = nullptr;
  QPushButton* FButtonSave = nullptr;
};
