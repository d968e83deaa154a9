#include "FileSystemModelReaper.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileSystemModel>
#include <QHash>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Gives no icon and one type for all, and reads nothing to find them. Not an empty type: the
// model shows an entry reported by its thread only when the entry's information changes, and an
// entry it has just made has an empty type, so with empty types no entry would show, nor would
// the empty folder that tells when the thread is free.
class TNoIcons final : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType) const override { return {}; }
  QIcon icon(const QFileInfo&) const override { return {}; }
  QString type(const QFileInfo&) const override { return QStringLiteral("-"); }
};

class TReaper final : public QObject {
 public:
  // Holder: the window the model keeps serving until it is destroyed; nullptr when nothing uses
  // the model any more.
  void Take(QFileSystemModel* Model, QObject* Holder) {
    if (!FHeld.contains(Model)) {
      Model->setParent(nullptr);
      FHeld.insert(Model, false);
      connect(Model, &QObject::destroyed, this, [this, Model] { FHeld.remove(Model); });
      if (Holder) {
        connect(Holder, &QObject::destroyed, this, [this, Kept = QPointer(Model)] {
          if (Kept) Release(Kept);
        });
        return;
      }
    }
    if (!Holder) Release(Model);
  }

 private:
  void Release(QFileSystemModel* Model) {
    if (FHeld.value(Model)) return;
    FHeld[Model] = true;
    // At once, while the owner may still be on its way out: the owner's icon provider goes with
    // it, and answers the model gets from now on must not ask for icons from it.
    Model->setIconProvider(&FNoIcons);
    Model->setOption(QFileSystemModel::DontWatchForChanges);
    // The rest once the owner is gone: the empty folder's row would be announced to its views.
    QMetaObject::invokeMethod(
        this, [this, Kept = QPointer(Model)] { if (Kept) Arm(Kept); }, Qt::QueuedConnection);
  }

  // Asks the model's thread to list an empty folder; it does so only after everything it was asked
  // before, and with nothing watched nobody asks it anything after, so once that listing is
  // reported the thread waits for work, and the model's destructor will not wait. The folder is
  // made the model's root: unlike a look-up of its index, that finds it also below folders the
  // model knows but does not show (hidden ones), and it stats nothing but the folder's own path.
  void Arm(QFileSystemModel* Model) {
    QTemporaryDir Empty;
    // Without an empty folder there is no telling when the thread is free: the model is kept.
    if (!Empty.isValid()) return;
    const QModelIndex Folder = Model->setRootPath(Empty.path());
    const QString Path = Folder.isValid() ? Model->filePath(Folder) : QDir::cleanPath(Empty.path());
    connect(Model, &QFileSystemModel::directoryLoaded, this, [Model, Path](const QString& Loaded) {
      if (Loaded == Path) Model->deleteLater();
    });
    // The folder may go at once: the listing of a folder that is gone is reported all the same.
  }

  TNoIcons FNoIcons;
  // Each model held, and whether its owner has let it go.
  QHash<QFileSystemModel*, bool> FHeld;
};

TReaper& Reaper() {
  // Never destroyed: deleting the models it still holds would wait for their threads.
  static auto* Instance = new TReaper;
  return *Instance;
}

}  // namespace

void ReapFileSystemModel(QFileSystemModel* Model) {
  if (Model) Reaper().Take(Model, nullptr);
}

void KeepFileSystemModelsOutOf(QWidget* Window) {
  for (QFileSystemModel* Model : Window->findChildren<QFileSystemModel*>()) Reaper().Take(Model, Window);
}
