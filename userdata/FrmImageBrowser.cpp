/*
 * Lists the .bmp, .tga, .jpg and .png files of the folder picked in a shell tree and lets the user
 * choose one, with a thumbnail and a line of facts per row. A folder picked in the tree reaches
 * FillList, which refills TImageListModel and selects the row of FFileName. The delegate asks the
 * model for a row's picture the first time it paints that row. The model reads the picture on a
 * two-thread pool and stores the result on the UI thread, and the repaint then shows the thumbnail
 * and the facts. Selection changes keep FFileName, which Execute hands back on OK.
 */
#include "FrmImageBrowser.h"

#include "ImageThumbnail.h"
#include "WaypointTypeTools.h"

#include <core/AppReg.h>
#include <core/KvDrawing.h>
#include <core/KvNightColors.h>
#include <core/KvNightscreen.h>
#include <core/KvShellView.h>
#include <core/KvUtils.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/graphics/KvNightScreen.h>

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace {

constexpr TLanguageStrings TextCaption = {"Image browser",         "Afbeeldingenbrowser", "Bildbrowser",
                                          "Navigateur d'images",   "Explorador de imágenes", "Browser immagini",
                                          "Billedbrowser",         "Bildbläddrare"};
constexpr TLanguageStrings TextImageCount = {"Image(s)",   "afbeelding(en)", "Bild(er)",  "image(s)",
                                             "imagen(es)", "immagine/i",     "billede(r)", "bild(er)"};
constexpr TLanguageStrings TextDefaultFolder = {"Default folder",       "Standaardmap",        "Standardordner",
                                                "Dossier par défaut",   "Carpeta predeterminada", "Cartella predefinita",
                                                "Standardmappe",        "Standardmapp"};
constexpr TLanguageStrings TextPixels = {" pixels, ", " pixels, ", " Pixel, ", " pixels, ",
                                         " píxeles, ", " pixel, ", " pixels, ", " pixlar, "};
constexpr TLanguageStrings TextBits = {" bits, ", " bits, ", " Bit, ", " bits, ", " bits, ", " bit, ", " bits, ", " bitar, "};

constexpr int HelpContextImageBrowser = 14001;
// Height in pixels of every row, used by the model's size hint and the delegate's sizeHint, and
// for centring the 32-pixel thumbnail square in paint.
constexpr int RowHeight = 37;
// Size asked of ReadImageFileInfo for each thumbnail; the delegate draws the result into a 32 by
// 32 square.
constexpr int ThumbnailSize = 64;

}  // namespace

// The pictures of one folder; thumbnails are read on a private pool as rows ask for them, and a
// result for an earlier filling is dropped.
class TImageListModel : public QAbstractListModel {
 public:
  // One file of the folder. Requested is set once a paint asked for its picture, and Loaded once
  // the worker's result was stored. After loading, the thumbnail image from Info lives in
  // Thumbnail and Info's copy is emptied.
  struct TRow {
    QString FileName;
    bool Requested = false;
    bool Loaded = false;
    TImageFileInfo Info;
    TKvPtr<IBmp32> Thumbnail;
  };

  // At most two pictures are read at the same time.
  explicit TImageListModel(QObject* Parent) : QAbstractListModel(Parent) { FPool.setMaxThreadCount(2); }
  ~TImageListModel() override {
    // Reads not yet started are dropped and running ones are awaited, so no task is still working
    // when the model's members go away.
    FPool.clear();
    FPool.waitForDone();
  }

  void SetFiles(const QStringList& Files) {
    beginResetModel();
    // Reads not yet started for the old files are dropped. The new generation makes Loaded ignore
    // results of reads already running, since their row indexes refer to the old list.
    FPool.clear();
    ++FGeneration;
    FRows.clear();
    FRows.resize(Files.size());
    for (qsizetype I = 0; I < Files.size(); ++I) FRows[I].FileName = Files[I];
    endResetModel();
  }
  const TRow& Row(int Index) const { return FRows[Index]; }
  // Every row asked for so far has arrived, and some row was asked for when there are rows.
  bool AllLoaded() const {
    // With no rows the answer is true; with rows of which none was requested (nothing painted yet)
    // it is false. For example, three rows with row 0 requested and loaded and rows 1 and 2 never
    // requested give true.
    const bool Asked = FRows.empty() || std::any_of(FRows.begin(), FRows.end(), [](const TRow& R) { return R.Requested; });
    return Asked && std::all_of(FRows.begin(), FRows.end(), [](const TRow& R) { return R.Loaded || !R.Requested; });
  }
  // Starts reading the row's picture unless that happened already.
  void Request(int Index) const {
    auto& R = const_cast<TRow&>(FRows[Index]);
    // Marking Requested before starting the task means a second paint of the same row starts no
    // second read.
    if (R.Requested) return;
    R.Requested = true;
    // The task gets copies of the file name, generation and index, so the worker never reads
    // FRows.
    const QString FileName = R.FileName;
    const quint64 Generation = FGeneration;
    QPointer<TImageListModel> Self(const_cast<TImageListModel*>(this));
    // The file is read off the UI thread, and the result is posted as a queued call so that Loaded
    // runs on the model's thread. Self is checked on both sides, so a model destroyed meanwhile
    // gets no call.
    FPool.start([Self, FileName, Generation, Index] {
      TImageFileInfo Info = ReadImageFileInfo(FileName, ThumbnailSize);
      if (Self)
        QMetaObject::invokeMethod(
            Self.data(), [Self, Info = std::move(Info), Generation, Index]() mutable {
              if (Self) Self->Loaded(Generation, Index, std::move(Info));
            },
            Qt::QueuedConnection);
    });
  }

  // A flat list: only the invisible root has rows.
  int rowCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : int(FRows.size()); }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (!Index.isValid()) return {};
    // Only the file's own name is shown, without its folder.
    if (Role == Qt::DisplayRole) return QFileInfo(FRows[Index.row()].FileName).fileName();
    if (Role == Qt::SizeHintRole) return QSize(100, RowHeight);
    return {};
  }

 private:
  void Loaded(quint64 Generation, int Index, TImageFileInfo Info) {
    // A result from before the last SetFiles, or for an index past the current rows, is dropped.
    if (Generation != FGeneration || Index >= int(FRows.size())) return;
    TRow& R = FRows[Index];
    R.Loaded = true;
    R.Info = std::move(Info);
    // A read picture goes into a new IBmp32, which the delegate draws, and the QImage in Info is
    // emptied.
    if (!R.Info.Thumbnail.isNull()) {
      R.Thumbnail.reset(Bmp32Create(0, 0, 0));
      R.Thumbnail->AssignImage(R.Info.Thumbnail);
      R.Info.Thumbnail = QImage();
    }
    // Only that row is repainted, now with its thumbnail and info line.
    emit dataChanged(index(Index), index(Index));
  }

  std::vector<TRow> FRows;
  quint64 FGeneration = 0;
  mutable QThreadPool FPool;
};

namespace {

class TImageDelegate : public QStyledItemDelegate {
 public:
  TImageDelegate(QTreeView* View, TImageListModel* Model) : QStyledItemDelegate(View), FView(View), FModel(Model) {}

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const QPalette& Pal = Option.palette;
    const bool Selected = Option.state & QStyle::State_Selected;
    QColor Back = Pal.color(QPalette::Base);
    // Selected rows use Highlight while the list has focus and Button otherwise; unselected odd
    // rows get the alternate row colour.
    if (Selected)
      Back = Pal.color(FView->hasFocus() ? QPalette::Highlight : QPalette::Button);
    else if (Index.row() % 2 == 1)
      Back = TColorToQColor(AlternateRowColor());
    Painter->fillRect(Option.rect, Back);
    DrawBottomLine(*Painter, Option.rect, Pal.color(QPalette::Button));

    const TImageListModel::TRow& Row = FModel->Row(Index.row());
    // The first paint of a row starts its picture read, so rows that are never drawn are never
    // read.
    if (!Row.Requested) FModel->Request(Index.row());
    const int Margin = FView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FView) + 2;
    // A 32 by 32 square at Margin from the left, centred vertically: in a 37-pixel row, (37 - 32)
    // / 2 puts its top 2 pixels down.
    const QRect Square(Option.rect.left() + Margin, Option.rect.top() + (Option.rect.height() - 32) / 2, 32, 32);
    DrawPictureShown(Row.Thumbnail.get(), *Painter, Square, 0.5, 0, Back);

    // The text starts past the square, with twice the margin as a gap.
    const int TextLeft = Square.right() + 1 + 2 * Margin;
    const QRect Text(TextLeft, Option.rect.top(), Option.rect.right() - TextLeft, Option.rect.height());
    // The name takes the upper half and the info line the lower: in a 37-pixel row they are 18 and
    // 19 pixels high.
    const QRect Upper(Text.left(), Text.top(), Text.width(), Text.height() / 2);
    const QRect Lower(Text.left(), Upper.bottom() + 1, Text.width(), Text.height() - Upper.height());
    Painter->save();
    Painter->setPen(Pal.color(Selected && FView->hasFocus() ? QPalette::HighlightedText : QPalette::Text));
    Painter->setFont(Option.font);
    Painter->drawText(Upper, Qt::AlignLeft | Qt::AlignVCenter,
                      Option.fontMetrics.elidedText(Index.data().toString(), Qt::ElideRight, Upper.width()));
    // Until the picture has been read, the lower half stays empty.
    if (Row.Loaded) {
      QFont Small = Option.font;
      Small.setPointSize(7);
      Small.setBold(false);
      Painter->setFont(Small);
      Painter->setPen(Pal.color(Selected && FView->hasFocus() ? QPalette::HighlightedText : QPalette::Dark));
      Painter->drawText(Lower, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(Small).elidedText(TFormImageBrowser::InfoLine(Row.Info), Qt::ElideRight, Lower.width()));
    }
    Painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // Every row is RowHeight high, whatever the base class's size hint says.
    return {QStyledItemDelegate::sizeHint(Option, Index).width(), RowHeight};
  }

 private:
  QTreeView* FView;
  TImageListModel* FModel;
};

// An empty path gives false without asking the file system.
bool IsFolder(const QString& Path) { return !Path.isEmpty() && QFileInfo(Path).isDir(); }

}  // namespace

TFormImageBrowser::TFormImageBrowser(const QString& FileName, const QString& DefaultFolder,
                                     const QString& InitialFolder)
    : FFileName(FileName), FDefaultFolder(DefaultFolder) {
  setWindowTitle(LangStr(TextCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumSize(700 - 16, 500 - 36);
  resize(684, 464);

  auto* Left = new QWidget(this);
  FTree = new TShellTreeViewEx(Left);
  FTree->SetReadOnly(true);
  FButtonDefault = new QPushButton(LangStr(TextDefaultFolder), Left);
  FButtonDefault->setAutoDefault(false);
  // The button is shown only when the default folder exists when the dialog opens.
  FButtonDefault->setVisible(IsFolder(DefaultFolder));
  auto* LeftLayout = new QVBoxLayout(Left);
  LeftLayout->setContentsMargins(0, 0, 0, 0);
  LeftLayout->addWidget(FTree, 1);
  LeftLayout->addWidget(FButtonDefault, 0, Qt::AlignHCenter);

  auto* Right = new QWidget(this);
  FFolderIcon = new QLabel(Right);
  FFolderIcon->setFixedSize(36, 36);
  FLabelFolderName = new QLabel(Right);
  FLabelFolderName->setTextFormat(Qt::PlainText);
  FLabelFolderName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  FLabelFolderImages = new QLabel(Right);
  auto* Names = new QVBoxLayout;
  Names->addWidget(FLabelFolderName);
  Names->addWidget(FLabelFolderImages);
  auto* Header = new QHBoxLayout;
  Header->addWidget(FFolderIcon);
  Header->addLayout(Names, 1);
  FList = new QTreeView(Right);
  FList->setRootIsDecorated(false);
  FList->setUniformRowHeights(true);
  FList->setHeaderHidden(true);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The model is a child of the list and is destroyed with it; its destructor waits for pending
  // reads.
  FModel = new TImageListModel(FList);
  FList->setModel(FModel);
  FList->setItemDelegate(new TImageDelegate(FList, FModel));
  auto* RightLayout = new QVBoxLayout(Right);
  RightLayout->setContentsMargins(0, 0, 0, 0);
  RightLayout->addLayout(Header);
  RightLayout->addWidget(FList, 1);

  auto* Splitter = new QSplitter(this);
  Splitter->addWidget(Left);
  Splitter->addWidget(Right);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({205, 460});
  Splitter->setChildrenCollapsible(false);

  TDialogButtons Buttons;
  QBoxLayout* ButtonRow = CreateDialogButtons(this, HelpContextImageBrowser, Buttons);
  FButtonOk = Buttons.Ok;
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(Splitter, 1);
  Main->addLayout(ButtonRow);

  connect(FButtonDefault, &QPushButton::clicked, this, &TFormImageBrowser::ButtonFolderDefaultClick);
  connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormImageBrowser::ListViewChange);
  // A double click accepts the dialog only while a row is selected.
  connect(FList, &QTreeView::doubleClicked, this, [this] {
    if (FList->selectionModel()->hasSelection()) accept();
  });
  FTree->OnFolderSelect = [this](const TShellData& Data) { ShellTreeViewFolderSelect(Data); };

  const QString Program = KvProgramFolder();
  // Starts at InitialFolder when it is an existing folder, else at DefaultFolder, else at the
  // program folder.
  FTree->SelectPath(IsFolder(InitialFolder) ? InitialFolder : IsFolder(DefaultFolder) ? DefaultFolder : Program);
  FList->setFocus();
}

TFormImageBrowser::~TFormImageBrowser() = default;

bool TFormImageBrowser::Execute(QString& FileName, const QString& DefaultFolder, const QString& InitialFolder) {
  TFormImageBrowser Form(FileName, DefaultFolder, InitialFolder);
  // On Cancel, FileName is left as it was.
  if (Form.exec() != QDialog::Accepted) return false;
  FileName = Form.FileName();
  return true;
}

QString TFormImageBrowser::InfoLine(const TImageFileInfo& Info) {
  // For example, a 64 by 48 picture at 24 bits gives "64x48 pixels, 24 bits, ", then the formatted
  // file size and ". ".
  return QString::number(Info.Width) + u'x' + QString::number(Info.Height) + LangStr(TextPixels) +
         QString::number(Info.BitsPerPixel) + LangStr(TextBits) + FormatByteSize(0, 1, true, Info.FileSize) +
         QStringLiteral(". ");
}

void TFormImageBrowser::showEvent(QShowEvent* Event) {
  TFormScaled::showEvent(Event);
  // Once the views have their sizes: the chosen folder and picture in view.
  QTimer::singleShot(0, this, [this] {
    FTree->scrollTo(FTree->currentIndex(), QAbstractItemView::PositionAtCenter);
    FList->scrollTo(FList->currentIndex());
  });
}

QAbstractItemModel* TFormImageBrowser::ListModel() const { return FModel; }

bool TFormImageBrowser::RowInfo(int Row, TImageFileInfo& Info) const {
  // Negative, too large or not yet read rows give false and leave Info unchanged.
  if (Row < 0 || Row >= FModel->rowCount() || !FModel->Row(Row).Loaded) return false;
  Info = FModel->Row(Row).Info;
  return true;
}

bool TFormImageBrowser::ThumbnailsDone() const { return FModel->AllLoaded(); }

void TFormImageBrowser::ShellTreeViewFolderSelect(const TShellData& Data) {
  // Paths that don't exist or aren't folders leave the list as it is.
  if (!Data.PathExists || !Data.IsFolder) return;
  FFolder = Data.Path;
  FillList();
}

void TFormImageBrowser::ButtonFolderDefaultClick() {
  // Falls back to the program folder when the default folder no longer exists.
  FTree->SelectPath(IsFolder(FDefaultFolder) ? FDefaultFolder : KvProgramFolder());
}

void TFormImageBrowser::FillList() {
  QDir Dir(FFolder);
  // Name filters match without regard to case: "A.PNG" is listed as well.
  QStringList Files;
  // Only readable files are listed, sorted by name without regard to case.
  for (const QFileInfo& Info : Dir.entryInfoList({QStringLiteral("*.bmp"), QStringLiteral("*.tga"),
                                                  QStringLiteral("*.jpg"), QStringLiteral("*.png")},
                                                 QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase))
    Files << Info.absoluteFilePath();
  FModel->SetFiles(Files);

  int Chosen = -1;
  const QString Wanted = QFileInfo(FFileName).absoluteFilePath();
  // An exact path match is tried first, then a case-insensitive one. With ".../boat.png" and
  // ".../Boat.png" both listed, a wanted ".../Boat.png" picks the latter; with only ".../BOAT.PNG"
  // listed, the second loop picks it.
  for (qsizetype I = 0; I < Files.size() && Chosen < 0 && !FFileName.isEmpty(); ++I)
    if (Files[I] == Wanted) Chosen = int(I);
  for (qsizetype I = 0; I < Files.size() && Chosen < 0 && !FFileName.isEmpty(); ++I)
    if (Files[I].compare(Wanted, Qt::CaseInsensitive) == 0) Chosen = int(I);
  // When the file isn't in this folder, or none was given, it is forgotten and the first picture
  // is chosen; an empty folder leaves FFileName as "".
  if (Chosen < 0) {
    FFileName.clear();
    if (!Files.isEmpty()) Chosen = 0;
  }
  if (Chosen >= 0) {
    const QModelIndex Index = FModel->index(Chosen);
    // In single selection mode setting the current index also selects the row, and ListViewChange
    // then stores its file name.
    FList->setCurrentIndex(Index);
    FList->scrollTo(Index);
  }

  const QFileIconProvider Icons;
  QImage FolderImage = Icons.icon(QFileInfo(FFolder)).pixmap(32, 32).toImage();
  // While the night screen is active, the folder icon is converted like the other pictures.
  if (INightScreen* Screen = NightScreen(); Screen && Screen->IsActive()) NightScreenConvertPNG(Screen, FolderImage);
  FFolderIcon->setPixmap(QPixmap::fromImage(FolderImage));
  FLabelFolderName->setText(QDir::toNativeSeparators(FFolder));
  FLabelFolderImages->setText(QString::number(Files.size()) + u' ' + LangStr(TextImageCount));
}

void TFormImageBrowser::ListViewChange() {
  const QModelIndexList Rows = FList->selectionModel()->selectedRows();
  // With no selection, the last chosen file name is kept.
  if (!Rows.isEmpty()) FFileName = FModel->Row(Rows.first().row()).FileName;
}
