/*
 * Shows the pictures that an almanac entry file lists, one under another, in a scroll box with a
 * help button below it. OpenFile checks that the file lies inside the entry folder, loads it and
 * calls Rebuild. Rebuild first sets the background colour, converting it for night view when night
 * view exists. It then replaces the images with one per listed line, but only for pictures inside
 * one of the picture folders. SetAlmanacFolders has to run before OpenFile, because both checks
 * read the folders it stores.
 */
#include "FraVaduWaterAlmanac.h"

#include <core/KvControls.h>
#include <core/KvHTMLHelp.h>
#include <core/KvImage.h>
#include <core/KvLibBinding.h>
#include <core/KvMsgBox.h>
#include <core/KvNightscreen.h>
#include <core/KvWaterAlmanacs.h>
#include <core/LanguageStrings.h>
#include <kvlib/base/KvError.h>
#include <kvlib/graphics/KvBmp32.h>

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 1003;
constexpr uint32_t BackgroundColor = 0xFFF5F5F5;
// Added to each picture's fixed height, so it shows as empty space below the picture.
constexpr int PictureGap = 10;

const TLanguageStrings TextHelp = {"&Help", "&Help", "&Hilfe", "&Aide", "A&yuda", "&Guida", "&Hjælp", "&Hjälp"};
const TLanguageStrings TextNotFound = {
    "The marina facilities information file could not be found.\r\n\r\nThis indicates a bad installation of the "
    "the marina facilities.",
    "Het informatiebestand over de jachthavenvoorzieningen is niet gevonden.\r\n\r\nDit wijst op een onjuiste "
    "installatie van de jachthavenvoorzieningen.",
    "Die Informationsdatei zu den Hafeneinrichtungen wurde nicht gefunden.\r\n\r\nDies deutet auf eine fehlerhafte "
    "Installation der Hafeneinrichtungen hin.",
    "Le fichier d'informations sur les équipements du port de plaisance est introuvable.\r\n\r\nCela indique une "
    "installation défectueuse des équipements du port.",
    "No se encontró el archivo de información sobre los servicios del puerto deportivo.\r\n\r\nEsto indica una "
    "instalación incorrecta de los servicios del puerto.",
    "Impossibile trovare il file informativo sui servizi del porto turistico.\r\n\r\nCiò indica un'installazione "
    "difettosa dei servizi del porto.",
    "Informationsfilen om lystbådehavnens faciliteter blev ikke fundet.\r\n\r\nDet tyder på en fejlbehæftet "
    "installation af havnefaciliteterne.",
    "Informationsfilen om gästhamnens faciliteter hittades inte.\r\n\r\nDet tyder på en felaktig installation av "
    "hamnfaciliteterna."};

// Removes every '&', so "&Help" becomes "Help"; a doubled "&&" would vanish too.
QString WithoutHotKey(QString Text) { return Text.remove(QLatin1Char('&')); }

}  // namespace

TFrameVaduWaterAlmanac::TFrameVaduWaterAlmanac(QWidget* DockablePanel) : TFrameScaled(DockablePanel) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(10, 10, 10, 10);
  ScrollBox = new TScrollBoxEx(this);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  FContent = new QWidget(ScrollBox);
  FContentLayout = new QVBoxLayout(FContent);
  FContentLayout->setContentsMargins(0, 0, 0, 0);
  FContentLayout->setSpacing(0);
  // The pictures' fixed heights become the content's minimum, so that the scroll box grows it
  // (and scrolls) also when the pictures change while it is shown.
  FContentLayout->setSizeConstraint(QLayout::SetMinimumSize);
  // The stretch stays last: Rebuild inserts each picture at index FImages.size(), which is just
  // before it.
  FContentLayout->addStretch(1);
  ScrollBox->setWidget(FContent);
  // Both widgets fill with the palette's Window colour, which Rebuild sets to the background
  // colour.
  ScrollBox->viewport()->setAutoFillBackground(true);
  FContent->setAutoFillBackground(true);
  Layout->addWidget(ScrollBox, 1);

  auto* Strip = new QHBoxLayout;
  Strip->addStretch(1);
  ButtonHelp = new QPushButton(this);
  ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
  Strip->addWidget(ButtonHelp);
  Layout->addLayout(Strip);
  connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });

  SetLanguageTexts();
  // Without an open file this only paints the background.
  Rebuild();
}

TFrameVaduWaterAlmanac::~TFrameVaduWaterAlmanac() = default;

// Only stores the folders. With an empty EntryFolder every OpenFile fails, and with no picture
// folders every picture is refused.
void TFrameVaduWaterAlmanac::SetAlmanacFolders(const QString& EntryFolder, const QStringList& PictureFolders) {
  FEntryFolder = EntryFolder;
  FPictureFolders = PictureFolders;
}

void TFrameVaduWaterAlmanac::SetLanguageTexts() { ButtonHelp->setText(WithoutHotKey(LangStr(TextHelp))); }

void TFrameVaduWaterAlmanac::ButtonHelpClick() { HTMLHelper().ShowContext(HelpContext); }

void TFrameVaduWaterAlmanac::ShowNotFound() const { MessageDlg(LangStr(TextNotFound), mtError, {mbOK}, 0); }

void TFrameVaduWaterAlmanac::OpenFile(const QString& FileName) {
  // The old file is dropped first, so a failed open leaves none; Rebuild then returns early and
  // the earlier pictures stay shown.
  FEntryFile.reset();
  if (!FileName.isEmpty()) {
    // A file outside the almanac folder is treated as missing: the link did not come from us.
    bool Opened = false;
    if (!FEntryFolder.isEmpty() && IsFileInsideFolder(FileName, FEntryFolder)) {
      try {
        FEntryFile = TWAEntryFile::CreateFromFile(FileName);
        Opened = true;
      } catch (const Exception& E) {
        qWarning("%s", qUtf8Printable(E.Message()));
      }
    }
    if (!Opened) ShowNotFound();
  }
  Rebuild();
}

// True as soon as one folder contains the file; an empty folder list allows nothing.
bool TFrameVaduWaterAlmanac::IsPictureAllowed(const QString& FileName) const {
  for (const QString& Folder : FPictureFolders)
    if (IsFileInsideFolder(FileName, Folder)) return true;
  return false;
}

void TFrameVaduWaterAlmanac::ClearImages() {
  for (TImage* Image : FImages) {
    // Taken out of the layout and hidden at once; the widget itself is deleted later from the
    // event loop.
    FContentLayout->removeWidget(Image);
    Image->hide();
    Image->deleteLater();
  }
  FImages.clear();
}

void TFrameVaduWaterAlmanac::Rebuild() {
  INightScreen* Night = NightScreen();
  QPalette Palette = ScrollBox->viewport()->palette();
  // Without a night screen the colour is used as it is.
  const uint32_t Background = Night ? Night->ConvertRGB(BackgroundColor) : BackgroundColor;
  Palette.setColor(QPalette::Window, QColor::fromRgb(Background));
  ScrollBox->viewport()->setPalette(Palette);
  FContent->setPalette(Palette);
  // The colour above changes even without a file, which is how a night view change reaches an
  // empty panel.
  if (!FEntryFile) return;

  ClearImages();
  // One bitmap is reused: ReadAlmanacImage fills it again for each line.
  const TKvPtr<IBmp32> Holder(Bmp32Create(0, 0, KvBmp32Opaque));
  const bool NightActive = Night && Night->IsActive();
  for (int32_t I = 0; I < FEntryFile->GetLineCount(); ++I) {
    const QString& Line = FEntryFile->GetLine(I);
    IKvError* Error = nullptr;
    if (IsPictureAllowed(Line))
      ReadAlmanacImage(Line, *Holder, Error);
    else
      KvSetError(Error, QStringLiteral("Picture missing or outside the almanac folders: ") + Line);
    // The first bad line stops the loop. Pictures already added stay shown and the message appears
    // once.
    if (Error) {
      qWarning("%s", qUtf8Printable(KvErrorToStr(Error)));
      ShowNotFound();
      break;
    }
    TKvRect Bounds;
    Holder->GetBounds(Bounds);
    QImage Picture(Holder->GetWidth(), Holder->GetHeight(), QImage::Format_RGB32);
    // White shows through wherever the bitmap's drawing leaves pixels untouched.
    Picture.fill(Qt::white);
    {
      QPainter Painter(&Picture);
      Holder->Draw(Painter, Bounds, Bounds);
    }
    if (NightActive) NightScreenConvertBitmap(Night, Picture);
    auto* Image = new TImage(FContent);
    Image->SetPicture(Picture);
    Image->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Image->setMinimumWidth(Picture.width());
    // A 300-pixel-high picture gets a 310-pixel row; the content layout's minimum size then grows
    // by that much.
    Image->setFixedHeight(Picture.height() + PictureGap);
    FContentLayout->insertWidget(static_cast<int>(FImages.size()), Image);
    FImages.push_back(Image);
  }
}
