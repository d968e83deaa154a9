/*
 * Tests the waypoint-type editing code: the pure origin, picture-fit and transparency rules first,
 * then the font, transparent-colour, type-edit, image-browser, type-manager and type-chooser
 * dialogs, driven through their widgets against a real waypoint manager. The WaypointTypeDialogs
 * fixture loads the user waypoints into FManager and FUser before each dialog test, and its
 * AddType helper builds types from the program's own pictures. Modal dialogs are answered by
 * handlers registered with OnModal before the click that opens them, and a handler may register
 * the next one when one dialog opens another. The last test rebuilds the manager with the
 * program's default icon and saves window pictures of every dialog.
 */
#include <core/KvDrawing.h>
#include <core/KvLibBinding.h>
#include <core/KvLibWaypoints.h>
#include <core/KvNightscreen.h>

#include <kvlib/base/KvPaths.h>
#include <kvlib/graphics/KvBmp32.h>
#include <kvlib/registry/KvAppRegistry.h>
#include <kvlib/waypoints/KvWaypoints.h>

#include <userdata/FrmImageBrowser.h>
#include <userdata/FrmWaypointEditType.h>
#include <userdata/FrmWaypointTypeEdit.h>
#include <userdata/FrmWaypointTypeEditFont.h>
#include <userdata/FrmWaypointTypeEditTransparent.h>
#include <userdata/FrmWaypointTypeManager.h>
#include <userdata/ImageThumbnail.h>
#include <userdata/WaypointTypeTools.h>
#include <userdata/WaypointTypeTree.h>

#include <core/KvShellView.h>

#include <core/AppReg.h>
#include <core/FrmMsg.h>
#include <core/GroupedTreeView.h>

#include "support/MessageAnswer.h"
#include "support/TestSupport.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <functional>
#include <optional>

namespace {

// Makes a Width x Height picture filled with one 32-bit pixel value; the tests read the top byte
// of a pixel as its alpha, so 0xFF... is opaque and 0x00... fully transparent.
TKvPtr<IBmp32> Picture(int Width, int Height, uint32_t Colour) {
  TKvPtr<IBmp32> P(Bmp32Create(Width, Height, 0));
  P->Clear(Colour);
  return P;
}

uint32_t PixelOf(const IBmp32& P, int X, int Y) {
  // GetPitch is taken as the byte length of one row, so the row is found by byte offset and only
  // then indexed as 32-bit pixels; this stays right if rows are padded beyond 4 x Width bytes.
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(P.GetPixels()) + Y * P.GetPitch())[X];
}

void SetPixel(IBmp32& P, int X, int Y, uint32_t Value) {
  reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(P.GetPixels()) + Y * P.GetPitch())[X] = Value;
}

// The big-endian CRC-32 of a PNG chunk (type and data).
QByteArray Crc32(const QByteArray& Data) {
  // Bit-by-bit reflected CRC-32: start with all bits set, fold in each byte, shift eight times,
  // and invert at the end.
  uint32_t Crc = 0xFFFFFFFFu;
  for (char Byte : Data) {
    Crc ^= uint8_t(Byte);
    // 0u - (Crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only for odd values, without a branch.
    for (int K = 0; K < 8; ++K) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
  }
  Crc = ~Crc;
  // number(Crc, 16) drops leading zeros, so it is padded to 8 hex digits before fromHex;
  // 0x00ABCDEF becomes "00abcdef" and then exactly four bytes, most significant first.
  return QByteArray::fromHex(QByteArray::number(Crc, 16).rightJustified(8, '0'));
}

// KvProgramFolder is joined directly to Name, so it is expected to end in a separator.
QString ProgramPicture(const QString& Name) { return KvProgramFolder() + Name; }

// ---- pure rules

TEST(WaypointTypeOrigin, ResetBarsAndScalingFollowTheTable) {
  struct TCase {
    int Size;
    bool Half;
    float Reset;
    int BarMax;
  };
  // Whole-pixel origins reset to the size halved and rounded down (16 gives 8, 15 gives 7) with a
  // bar of Size - 1 steps; half-pixel origins reset to 7.5 for both 15 and 16 and allow Size
  // steps.
  const TCase Cases[] = {{16, false, 8.0f, 15}, {15, false, 7.0f, 14}, {16, true, 7.5f, 16}, {15, true, 7.5f, 15}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Size << (C.Half ? " half" : ""));
    EXPECT_EQ(TypeOriginReset(C.Size, C.Half), C.Reset);
    EXPECT_EQ(TypeOriginBarMax(C.Size, C.Half), C.BarMax);
    // Going from an origin to a bar position and back must give the origin unchanged, so a reset
    // survives being shown on the slider.
    EXPECT_EQ(TypeOriginFromBar(TypeOriginBarPos(C.Reset, C.Half), C.Half), C.Reset);
  }
  // The same bar position 8 means 7.5 in half-pixel mode and 8.0 otherwise.
  EXPECT_EQ(TypeOriginFromBar(8, true), 7.5f);
  EXPECT_EQ(TypeOriginFromBar(8, false), 8.0f);

  struct TFit {
    int W, H, Max, NewW, NewH;
  };
  // The longer side decides the factor: 128 x 32 under 64 halves to 64 x 16, 40 x 40 already fits
  // and stays, and 32 x 100 under 16 has its height brought to 16, so its width of 32 shrinks in
  // proportion to 5.
  for (const TFit& F : {TFit{128, 32, 64, 64, 16}, TFit{40, 40, 64, 40, 40}, TFit{32, 100, 16, 5, 16}}) {
    TKvPtr<IBmp32> P = Picture(F.W, F.H, 0xFF336699);
    ScaleBmp32(*P, TypePictureFitFactor(F.W, F.H, F.Max));
    EXPECT_EQ(P->GetWidth(), F.NewW) << F.W << "x" << F.H;
    EXPECT_EQ(P->GetHeight(), F.NewH) << F.W << "x" << F.H;
  }
}

TEST(WaypointTypeTransparency, OneFullyTransparentValueAtMost) {
  struct TCase {
    const char* Name;
    std::vector<uint32_t> Extra;  // pixels set over an opaque picture
    bool CanPick;
    std::optional<uint32_t> Colour;
  };
  // Only a picture whose alpha-0 pixels all share one exact value can be picked from; a second
  // alpha-0 value or any partly transparent pixel (alpha 0x80) rules picking out, and an opaque
  // picture can be picked but has no colour yet.
  const TCase Cases[] = {
      {"opaque", {}, true, std::nullopt},
      {"one transparent value", {0x00FF00FF, 0x00FF00FF}, true, 0x00FF00FF},
      {"two transparent values", {0x00FF00FF, 0x00000000}, false, std::nullopt},
      {"a soft edge", {0x80FF0000}, false, std::nullopt},
  };
  for (const TCase& C : Cases) {
    TKvPtr<IBmp32> P = Picture(8, 8, 0xFF102030);
    // The extra values are written along row 3 from column 0, over the opaque fill.
    for (size_t I = 0; I < C.Extra.size(); ++I) SetPixel(*P, int(I), 3, C.Extra[I]);
    const TTransparency T = AnalyseTransparency(*P);
    EXPECT_EQ(T.CanPick, C.CanPick) << C.Name;
    EXPECT_EQ(T.Colour, C.Colour) << C.Name;
  }
}

TEST(WaypointTypeTransparency, TheChosenValueAlphaIncludedBecomesTransparent) {
  // A transparent black background around opaque black and white: only the background goes.
  TKvPtr<IBmp32> P = Picture(4, 1, 0x00000000);
  SetPixel(*P, 1, 0, 0xFF000000);
  SetPixel(*P, 2, 0, 0xFFFFFFFF);
  // The analysis finds the background as the only transparent value, and applying it leaves pixel
  // 1 (same colour, alpha 255) opaque.
  ApplyTransparentColour(*P, AnalyseTransparency(*P).Colour);
  EXPECT_EQ(PixelOf(*P, 0, 0), 0x00000000u);
  EXPECT_EQ(PixelOf(*P, 1, 0), 0xFF000000u);
  EXPECT_EQ(PixelOf(*P, 2, 0), 0xFFFFFFFFu);
  // With no colour, every pixel is expected to come back opaque: the transparent background turns
  // into opaque black.
  ApplyTransparentColour(*P, std::nullopt);
  EXPECT_EQ(PixelOf(*P, 0, 0), 0xFF000000u);
  // A key colour picked from an opaque picture.
  ApplyTransparentColour(*P, 0xFFFFFFFFu);
  // After the previous step the picture is fully opaque, so white is an ordinary key colour: only
  // pixel 2 loses its alpha and pixel 0 keeps 255.
  EXPECT_EQ(PixelOf(*P, 2, 0) >> 24, 0u);
  EXPECT_EQ(PixelOf(*P, 0, 0) >> 24, 255u);
}

// ---- dialogs

class WaypointTypeDialogs : public TKvLibTest {
 protected:
  void SetUp() override {
    TKvLibTest::SetUp();
    // ASSERT_NO_FATAL_FAILURE stops SetUp if loading failed, so no test body runs with a null
    // FManager or FUser.
    ASSERT_NO_FATAL_FAILURE(LoadUserWaypoints(FManager, FUser));
  }
  void TearDown() override {
    // The manager is released before the base class tears the library test down, so nothing the
    // manager holds outlives it.
    FManager.reset();
    TKvLibTest::TearDown();
  }
  // Builds a type from a program picture plus the Light.png overlay, with its origin at the middle
  // of the bottom row, and names it; errors are only EXPECTed, so a failing step still returns
  // whatever AddWaypointType gave.
  IWaypointType* AddType(IWaypointDatabase* Database, const QString& Name, const QString& IconFile,
                         uint32_t MainColour = 0xFF000000, bool KeepKeyColour = false) {
    TKvPtr<IBmp32> Icon(Bmp32Create(0, 0, 0));
    int32_t Bits = 0;
    LoadImageToBmp32(ProgramPicture(IconFile), *Icon, Bits);
    // The key colour of the BMP picture made transparent, as the user would pick it.
    if (IconFile.endsWith(QStringLiteral(".bmp")) && !KeepKeyColour) ApplyTransparentColour(*Icon, 0xFFFF00FF);
    TKvPtr<IBmp32> Overlay(Bmp32Create(0, 0, 0));
    LoadImageToBmp32(ProgramPicture(QStringLiteral("Overlays/Light.png")), *Overlay, Bits);
    IKvError* Error = nullptr;
    IWaypointType* Type = AddWaypointType(Database, Icon.get(), Overlay.get(), false, Icon->GetWidth() / 2,
                                          Icon->GetHeight() - 1, 8, 0, MainColour, 7, 0, 0xFF000000, 8, 0, 0xFF000000,
                                          Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    // The same Error variable is reused; it is expected to be still null from the previous check.
    SetWaypointItemName(Type, Name, Error);
    EXPECT_EQ(Error, nullptr) << Why(Error);
    return Type;
  }
  IWaypointDatabase* OtherDatabase(const QString& Name) {
    // The first byte of the GUID's last part comes from the name's first character (0 for an empty
    // name), so names with different first letters get different GUIDs.
    return CreateWaypointDatabase(FManager.get(), Name, 1, TGUID{7, 7, 7, {Name.size() > 0 ? uint8_t(Name[0].unicode()) : uint8_t(0), 1, 2, 3, 4, 5, 6, 7}});
  }
  // Owns the manager; FUser points into it and is replaced whenever the manager is rebuilt.
  TKvPtr<IWaypointManager> FManager;
  IWaypointDatabase* FUser = nullptr;
};

TEST_F(WaypointTypeDialogs, FontDialogRoundTripsColourSizeAndStyle) {
  // Size 8, underline only, and an opaque colour; the dialog starts from these values.
  TWaypointLabelFont Font{8, WaypointFontUnderline, 0xFF00007F};
  TFormWaypointTypeEditFont Form(Font);
  EXPECT_EQ(Form.EditSize()->value(), 8);
  EXPECT_EQ(Form.PanelSample()->font().pointSize(), 8);
  EXPECT_TRUE(Form.CheckBoxStyleUnderline()->isChecked());
  Form.CheckBoxStyleBold()->click();
  // Each style checkbox toggles one flag in the returned style and the sample's font at once.
  EXPECT_EQ(Form.Font().Style, WaypointFontBold | WaypointFontUnderline);
  EXPECT_TRUE(Form.PanelSample()->font().bold());
  Form.CheckBoxStyleUnderline()->click();
  EXPECT_EQ(Form.Font().Style, WaypointFontBold);
  // selectAll first, so the typed "14" replaces the 8 instead of being appended to it.
  Form.EditSize()->selectAll();
  QTest::keyClicks(Form.EditSize(), QStringLiteral("14"));
  EXPECT_EQ(Form.Font().Size, 14);
  EXPECT_EQ(Form.PanelSample()->font().pointSize(), 14);
  // A colour from the colour dialog arrives opaque whatever its alpha.
  Form.SetColour(QColor::fromRgba(0x2000FF00));
  EXPECT_EQ(Form.Font().Color, 0xFF00FF00u);
  EXPECT_EQ(Form.ShapeColor()->Colour(), 0xFF00FF00u);

  // Execute hands the font back on OK only.
  TWaypointLabelFont Edited = Font;
  OnModal<TFormWaypointTypeEditFont>([](TFormWaypointTypeEditFont& F) {
    F.CheckBoxStyleItalic()->click();
    QTest::keyClick(&F, Qt::Key_Escape);
  });
  // Escape rejects, so Execute returns false and the italic click must not reach Edited.
  EXPECT_FALSE(TFormWaypointTypeEditFont::Execute(Edited));
  EXPECT_EQ(Edited, Font);
  OnModal<TFormWaypointTypeEditFont>([](TFormWaypointTypeEditFont& F) {
    F.CheckBoxStyleItalic()->click();
    QTest::mouseClick(F.ButtonOk(), Qt::LeftButton);
  });
  // Edited still equals Font here, so OK adds italic to the original underline style.
  EXPECT_TRUE(TFormWaypointTypeEditFont::Execute(Edited));
  EXPECT_EQ(Edited, (TWaypointLabelFont{8, WaypointFontUnderline | WaypointFontItalic, 0xFF00007F}));
}

TEST_F(WaypointTypeDialogs, TransparentPickerMapsAClickToThePixel) {
  TKvPtr<IBmp32> P = Picture(16, 16, 0xFFFFFFFF);
  SetPixel(*P, 3, 5, 0xFF00FF00);
  // No starting colour, so the checkbox begins cleared.
  TFormWaypointTypeEditTransparent Form(*P, std::nullopt);
  EXPECT_FALSE(Form.CheckboxTransparent()->isChecked());
  // The 16 x 16 picture fills 64 x 64 of the 256 x 256 view from (96, 96).
  QTest::mouseClick(Form.PaintBoxIconLarge(), Qt::LeftButton, {}, QPoint(96 + 3 * 4 + 2, 96 + 5 * 4 + 3));
  EXPECT_EQ(Form.ShapePreview()->Colour(), 0xFF00FF00u);
  // Not ticked: nothing to make transparent yet, the preview stays opaque.
  EXPECT_EQ(Form.Result(), std::nullopt);
  EXPECT_EQ(PixelOf(Form.Preview(), 3, 5) >> 24, 255u);
  Form.CheckboxTransparent()->click();
  EXPECT_EQ(Form.Result(), 0xFF00FF00u);
  // Only pixels with the picked value lose their alpha; the white pixel (0, 0) stays opaque.
  EXPECT_EQ(PixelOf(Form.Preview(), 3, 5) >> 24, 0u);
  EXPECT_EQ(PixelOf(Form.Preview(), 0, 0) >> 24, 255u);
  // Just outside the picture (left of it, above it) and in the 100% view's margin: nothing picked.
  for (const QPoint& Margin : {QPoint(95, 100), QPoint(100, 95), QPoint(160, 100)}) {
    QTest::mouseClick(Form.PaintBoxIconLarge(), Qt::LeftButton, {}, Margin);
    EXPECT_EQ(Form.Result(), 0xFF00FF00u) << Margin.x() << "," << Margin.y();
  }
  // The 100% view: pixel (0, 0) at (24, 24).
  QTest::mouseClick(Form.PaintBoxIconNormal(), Qt::LeftButton, {}, QPoint(24, 24));
  // A click in the normal view replaces the colour picked in the large one, and the tick stays on,
  // so Result is now white.
  EXPECT_EQ(Form.Result(), 0xFFFFFFFFu);
  // The caller's picture is never touched.
  EXPECT_EQ(PixelOf(*P, 0, 0), 0xFFFFFFFFu);
}

TEST_F(WaypointTypeDialogs, TransparentPickerTickedWithoutAPickTakesTheFirstPixel) {
  TKvPtr<IBmp32> P = Picture(4, 4, 0xFFFF0000);
  SetPixel(*P, 0, 0, 0xFF0000FF);
  TFormWaypointTypeEditTransparent Form(*P, std::nullopt);
  // Ticking with nothing picked takes the value of pixel (0, 0), here the one blue pixel rather
  // than the red fill.
  Form.CheckboxTransparent()->click();
  EXPECT_EQ(Form.Result(), 0xFF0000FFu);
  // Cleared again: no colour is handed back, and the preview is opaque.
  Form.CheckboxTransparent()->click();
  EXPECT_EQ(Form.Result(), std::nullopt);
  EXPECT_EQ(PixelOf(Form.Preview(), 0, 0) >> 24, 255u);
}

TEST_F(WaypointTypeDialogs, NoColourChosenLeavesTheTypeUnchanged) {
  // White is a real pixel value: OK without a pick must not make the white pixels transparent.
  IWaypointType* Type = AddType(FUser, QStringLiteral("Mark"), QStringLiteral("Icons/Flag.bmp"), 0xFF000000, true);
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  Types->Add(Type);
  // copy() takes a deep copy, so later changes to the type's icon cannot alter the reference.
  const QImage Before = Type->GetBaseIcon()->GetImage().copy();
  TFormWaypointTypeEdit Form(FUser, Types.get());
  ASSERT_TRUE(Form.ButtonIconTransparent()->isEnabled());
  // Accepting with the box still cleared hands back no colour; the icon and, after OK, the type
  // must stay as they were.
  OnModal<TFormWaypointTypeEditTransparent>([](TFormWaypointTypeEditTransparent& T) {
    EXPECT_FALSE(T.CheckboxTransparent()->isChecked());
    T.accept();
  });
  QTest::mouseClick(Form.ButtonIconTransparent(), Qt::LeftButton);
  EXPECT_EQ(Form.Icon()->GetImage(), Before);
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_EQ(Type->GetBaseIcon()->GetImage(), Before);
}

TEST_F(WaypointTypeDialogs, NewTypeIsNamedAfterTheCountAndMadeFromTheDefaultPictures) {
  // Four types already exist, so the new one is expected to be named after the fifth place.
  for (int I = 1; I <= 4; ++I) AddType(FUser, QStringLiteral("T%1").arg(I), QStringLiteral("Icons/Mark.png"));
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  TFormWaypointTypeEdit Form(FUser, Types.get());
  EXPECT_EQ(Form.EditTypeName()->text(), QStringLiteral("Type 5"));
  // The default pictures: a 24-wide icon with its origin at 11.5 and a 16-wide overlay.
  ASSERT_EQ(Form.Icon()->GetWidth(), 24);
  EXPECT_EQ(Form.Overlay()->GetWidth(), 16);
  EXPECT_EQ(Form.OriginX(), 11.5f);
  // The info panel appears only when several types are edited.
  EXPECT_FALSE(Form.PanelInfo()->isVisibleTo(&Form));
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  // OK both adds the type to the database (now 5) and hands it back in Types.
  ASSERT_EQ(Types->GetCount(), 1);
  EXPECT_EQ(FUser->GetTypeCount(), 5);
  EXPECT_EQ(GetWaypointItemName(Types->GetItem(0)), QStringLiteral("Type 5"));
  EXPECT_EQ(Types->GetItem(0)->GetBaseIcon()->GetWidth(), 24);
}

TEST_F(WaypointTypeDialogs, ANamingErrorThenASecondOkLeavesExactlyOneType) {
  // The engine refuses the name of the new type once: it turns read-only as it is added.
  struct TRefuse {
    bool Done = false;
    // Fires on every manager change but acts only on the first added type item, making it
    // read-only so that naming it fails once.
    static void Listener(void* Data, const TWaypointChange& Change) {
      auto* Self = static_cast<TRefuse*>(Data);
      if (Self->Done || Change.Kind != TWaypointChangeKind::ItemAdded || !Change.Item ||
          Change.Item->GetItemKind() != TWaypointItemKind::Type)
        return;
      Self->Done = true;
      IKvError* Error = nullptr;
      Change.Item->SetReadOnly(true, Error);
    }
  } Refuse;
  FManager->AddListener(&TRefuse::Listener, &Refuse);
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  TFormWaypointTypeEdit Form(FUser, Types.get());
  // keyClicks appends to the default name, giving "Type 1 buoys" as checked at the end.
  QTest::keyClicks(Form.EditTypeName(), QStringLiteral(" buoys"));
  // Declared before the click so that it answers the error message box; its Shown count is checked
  // afterwards.
  TMessageAnswer Answer;
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  EXPECT_EQ(Answer.Shown, 1);
  EXPECT_NE(Form.result(), QDialog::Accepted);
  // The failed naming leaves the type added and handed back, so the second OK must reuse it
  // instead of adding another.
  ASSERT_EQ(Types->GetCount(), 1);
  ASSERT_EQ(FUser->GetTypeCount(), 1);
  IKvError* Error = nullptr;
  // Undoing the listener's lock lets the second OK name the type it already made.
  Types->GetItem(0)->SetReadOnly(false, Error);
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_EQ(FUser->GetTypeCount(), 1);
  EXPECT_EQ(GetWaypointItemName(FUser->GetType(0)), QStringLiteral("Type 1 buoys"));
  // Removed before Refuse, whose address the listener holds, leaves scope.
  FManager->RemoveListener(&TRefuse::Listener, &Refuse);
}

TEST_F(WaypointTypeDialogs, SeveralTypesGetOnlyTheFontsThatWereEdited) {
  const uint32_t Colours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  for (int I = 0; I < 3; ++I)
    Types->Add(AddType(FUser, QStringLiteral("Buoy %1").arg(I), QStringLiteral("Icons/Mark.png"), Colours[I]));
  TFormWaypointTypeEdit Form(FUser, Types.get());
  EXPECT_TRUE(Form.PanelInfo()->isVisibleTo(&Form));
  EXPECT_EQ(Form.PanelInfo()->text(), QStringLiteral("3 waypoint types selected"));
  EXPECT_FALSE(Form.EditTypeName()->isEnabled());
  EXPECT_FALSE(Form.ButtonIcon()->isEnabled());
  // Main text shows "..." instead of a name while several types are edited.
  EXPECT_EQ(Form.PanelSampleMainText()->text(), QStringLiteral("..."));
  EXPECT_EQ(Form.PanelSampleSubtext()->text(), QStringLiteral("Sample"));
  // Handles the font dialog opened by the subtext button below: size 11 and italic toggled on.
  OnModal<TFormWaypointTypeEditFont>([](TFormWaypointTypeEditFont& F) {
    F.EditSize()->setValue(11);
    F.CheckBoxStyleItalic()->click();
    QTest::mouseClick(F.ButtonOk(), Qt::LeftButton);
  });
  QTest::mouseClick(Form.ButtonEditSubtext(), Qt::LeftButton);
  QTest::mouseClick(Form.ButtonOk(), Qt::LeftButton);
  ASSERT_EQ(Form.result(), QDialog::Accepted);
  for (int I = 0; I < 3; ++I) {
    IWaypointType* T = Types->GetItem(I);
    // Main colours stay per type, while the subtext size and style edited once reach all three;
    // names are untouched.
    EXPECT_EQ(T->GetMainTextColor(), Colours[I]);
    EXPECT_EQ(T->GetSubtextSize(), 11);
    EXPECT_EQ(T->GetSubtextStyle(), WaypointFontItalic);
    EXPECT_EQ(GetWaypointItemName(T), QStringLiteral("Buoy %1").arg(I));
  }
}

TEST_F(WaypointTypeDialogs, IconOriginOverlayAndLargePictures) {
  IWaypointType* Type = AddType(FUser, QStringLiteral("Mark"), QStringLiteral("Icons/Mark.png"));
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  Types->Add(Type);
  TFormWaypointTypeEdit Form(FUser, Types.get());
  // Mark.png is 16 wide, so the whole-pixel reset gives 8.0 and a bar of 15, as in the table test.
  ASSERT_EQ(Form.Icon()->GetWidth(), 16);
  QTest::mouseClick(Form.ButtonIconReset(), Qt::LeftButton);
  EXPECT_EQ(Form.OriginX(), 8.0f);
  EXPECT_EQ(Form.TrackBarIconOriginX()->maximum(), 15);
  // The preview marks the origin with a black cross: row 8 + 32 and column 8 + 32.
  const QImage Preview = Form.PreviewImage();
  EXPECT_EQ(Preview.pixel(0, 40), 0xFF000000u);
  EXPECT_EQ(Preview.pixel(40, 0), 0xFF000000u);
  EXPECT_NE(Preview.pixel(0, 0), 0xFF000000u);
  // An even overlay drawn: the origin lies on pixel edges.
  Form.CheckBoxOverlay()->click();
  ASSERT_TRUE(Form.DrawOverlay());
  // With the overlay drawn the cross no longer falls on row 40, as the origin is not on a pixel
  // centre.
  EXPECT_NE(Form.PreviewImage().pixel(0, 40), 0xFF000000u);
  QTest::mouseClick(Form.ButtonIconReset(), Qt::LeftButton);
  EXPECT_TRUE(Form.HalfX());
  EXPECT_EQ(Form.OriginX(), 7.5f);
  // Half-pixel mode for 16: reset 7.5 and a bar of 16, the table's third row.
  EXPECT_EQ(Form.TrackBarIconOriginX()->maximum(), 16);
  // Moving to 3 first makes setValue(8) a real change whatever the reset left on the bar, so the
  // slider's change signal fires and 8 is read back as 7.5.
  Form.TrackBarIconOriginX()->setValue(3);
  Form.TrackBarIconOriginX()->setValue(8);
  EXPECT_EQ(Form.OriginX(), 7.5f);

  // A 128 x 32 picture is halved to fit 64 x 64; the transparent colour is asked and left alone.
  QTemporaryDir Dir;
  TKvPtr<IBmp32> Large = Picture(128, 32, 0xFF808080);
  ASSERT_TRUE(Large->GetImage().save(Dir.filePath(QStringLiteral("wide.png"))));
  int Asked = 0;
  // Counts how often the transparent-colour dialog opens; rejecting it keeps the icon's alpha as
  // loaded.
  OnModal<TFormWaypointTypeEditTransparent>([&Asked](TFormWaypointTypeEditTransparent& T) {
    ++Asked;
    T.reject();
  });
  Form.LoadIconFile(Dir.filePath(QStringLiteral("wide.png")));
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(Form.Icon()->GetWidth(), 64);
  EXPECT_EQ(Form.Icon()->GetHeight(), 16);
  // The fitted icon is 64 wide, and its reset origin follows the half-pixel rule: 31.5.
  EXPECT_EQ(Form.OriginX(), 31.5f);
  // A picture with soft edges cannot have one transparent colour: no dialog, button disabled.
  TKvPtr<IBmp32> Soft = Picture(20, 20, 0xFF808080);
  SetPixel(*Soft, 0, 0, 0x80808080);
  ASSERT_TRUE(Soft->GetImage().save(Dir.filePath(QStringLiteral("soft.png"))));
  // One pixel with alpha 0x80 makes picking impossible, so no dialog opens and Asked stays 1.
  Form.LoadIconFile(Dir.filePath(QStringLiteral("soft.png")));
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(Form.Icon()->GetWidth(), 20);
  EXPECT_FALSE(Form.ButtonIconTransparent()->isEnabled());
  // A missing file changes nothing.
  Form.LoadIconFile(Dir.filePath(QStringLiteral("gone.png")));
  EXPECT_EQ(Form.Icon()->GetWidth(), 20);
}

TEST_F(WaypointTypeDialogs, PicturesComeThroughTheBrowserWhichRemembersFileAndFolder) {
  QTemporaryDir Dir;
  TKvPtr<IBmp32> Wide = Picture(40, 20, 0xFF204080);
  const QString IconFile = Dir.filePath(QStringLiteral("Icon.png"));
  ASSERT_TRUE(Wide->GetImage().save(IconFile));
  TKvPtr<IBmp32> Big = Picture(32, 64, 0xFF00FF00);
  ASSERT_TRUE(Big->GetImage().save(Dir.filePath(QStringLiteral("overlay.png"))));
  // Registry key and value names under which the browser keeps its last file and folder per
  // picture kind.
  const QString Key = QStringLiteral("Desktop\\ImageBrowser");
  IKvError* Error = nullptr;
  // The remembered name is stored in upper case to show that preselection ignores case.
  AppRegWriteString(GetAppReg(), 1, Key, QStringLiteral("FileIcons"), Dir.filePath(QStringLiteral("ICON.PNG")), Error);
  AppRegWriteString(GetAppReg(), 1, Key, QStringLiteral("FolderIcons"), Dir.path(), Error);
  ASSERT_EQ(Error, nullptr) << Why(Error);

  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  TFormWaypointTypeEdit Form(FUser, Types.get());
  // The remembered file is preselected (its name's case aside); OK takes it, then the colour asked.
  OnModal<TFormImageBrowser>([](TFormImageBrowser& B) {
    EXPECT_EQ(QFileInfo(B.FileName()).fileName(), QStringLiteral("Icon.png"));
    // Registered inside the browser handler because the transparent dialog opens only after the
    // browser's OK.
    OnModal<TFormWaypointTypeEditTransparent>([](TFormWaypointTypeEditTransparent& T) { T.accept(); });
    QTest::mouseClick(B.ButtonOk(), Qt::LeftButton);
  });
  QTest::mouseClick(Form.ButtonIcon(), Qt::LeftButton);
  EXPECT_EQ(Form.Icon()->GetWidth(), 40);
  EXPECT_EQ(Form.Icon()->GetHeight(), 20);
  // After OK the remembered file holds the real name's case, and the folder gains a trailing
  // slash.
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, Key, QStringLiteral("FileIcons"), QString()), IconFile);
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, Key, QStringLiteral("FolderIcons"), QString()), Dir.path() + u'/');

  // Overlays start in the program's "Overlays" folder; a large one is fitted into 16 x 16.
  OnModal<TFormImageBrowser>([&Dir](TFormImageBrowser& B) {
    EXPECT_EQ(B.Folder(), KvProgramFolder() + QStringLiteral("Overlays/"));
    B.ShellTreeView()->SelectPath(Dir.path());
    const int Row = B.ListModel()->match(B.ListModel()->index(0, 0), Qt::DisplayRole, QStringLiteral("overlay.png")).value(0).row();
    B.ListView()->setCurrentIndex(B.ListModel()->index(Row, 0));
    QTest::mouseClick(B.ButtonOk(), Qt::LeftButton);
  });
  QTest::mouseClick(Form.ButtonOverlay(), Qt::LeftButton);
  // 32 x 64 fitted into 16 x 16: the height of 64 sets the factor 1/4, giving 8 x 16.
  EXPECT_EQ(Form.Overlay()->GetWidth(), 8);
  EXPECT_EQ(Form.Overlay()->GetHeight(), 16);
  EXPECT_EQ(AppRegReadStringDef(GetAppReg(), 1, Key, QStringLiteral("FileOverlays"), QString()),
            Dir.filePath(QStringLiteral("overlay.png")));
}

// A folder with pictures of every kind offered, and files that are not offered.
QString MakePictureFolder(const QTemporaryDir& Dir) {
  const QString Folder = Dir.path() + QStringLiteral("/pictures");
  QDir().mkpath(Folder);
  // A semi-transparent 100 x 200 PNG with an upper-case extension.
  TKvPtr<IBmp32> P = Picture(100, 200, 0x80FF0000);
  P->GetImage().save(Folder + QStringLiteral("/Tall.PNG"));
  QImage(10, 10, QImage::Format_RGB888).save(Folder + QStringLiteral("/b.bmp"));
  QImage(10, 10, QImage::Format_RGB888).save(Folder + QStringLiteral("/c.jpg"));
  QFile::copy(ProgramPicture(QStringLiteral("Icons/Cardinal.tga")), Folder + QStringLiteral("/a.tga"));
  // d.gif holds PNG data; together with notes.txt it is among the files the browser must not list.
  QImage(10, 10, QImage::Format_RGB888).save(Folder + QStringLiteral("/d.gif"), "PNG");
  WriteFileBytes(Folder + QStringLiteral("/notes.txt"), "x");
  return Folder;
}

TEST_F(WaypointTypeDialogs, ImageBrowserListsPicturesAndTheirFacts) {
  QTemporaryDir Dir;
  const QString Folder = MakePictureFolder(Dir);
  struct TCase {
    QString FileName;
    int Selected;
  };
  // Preselection without regard to case; an unknown file gives the first picture.
  for (const TCase& C : {TCase{Folder + QStringLiteral("/B.BMP"), 1}, TCase{Folder + QStringLiteral("/x.png"), 0},
                         TCase{QString(), 0}}) {
    TFormImageBrowser Form(C.FileName, QString(), Folder);
    // Four pictures listed, sorted by name without regard to case, so Tall.PNG comes after c.jpg.
    ASSERT_EQ(Form.ListModel()->rowCount(), 4);
    const QStringList Names = {QStringLiteral("a.tga"), QStringLiteral("b.bmp"), QStringLiteral("c.jpg"),
                               QStringLiteral("Tall.PNG")};
    for (int I = 0; I < 4; ++I) EXPECT_EQ(Form.ListModel()->index(I, 0).data().toString(), Names[I]);
    EXPECT_EQ(Form.ListView()->currentIndex().row(), C.Selected) << C.FileName.toStdString();
    EXPECT_EQ(QFileInfo(Form.FileName()).fileName(), Names[C.Selected]);
    EXPECT_EQ(Form.LabelFolderImages()->text(), QStringLiteral("4 Image(s)"));
  }
  TFormImageBrowser Form(QString(), QString(), Folder);
  Form.show();
  // Thumbnails are read while the form is shown; RowInfo is asked only once all are done, waiting
  // up to 60 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form.ThumbnailsDone(); }, 60000));
  struct TFacts {
    int Row, W, H, Bits;
  };
  // Rows follow the sorted names: a.tga 24 x 24 at 32 bits, the RGB888 BMP and JPEG at 24 bits,
  // and the PNG with alpha at 32 bits.
  for (const TFacts& F : {TFacts{0, 24, 24, 32}, TFacts{1, 10, 10, 24}, TFacts{2, 10, 10, 24}, TFacts{3, 100, 200, 32}}) {
    TImageFileInfo Info;
    ASSERT_TRUE(Form.RowInfo(F.Row, Info));
    EXPECT_EQ(Info.Width, F.W) << F.Row;
    EXPECT_EQ(Info.Height, F.H) << F.Row;
    EXPECT_EQ(Info.BitsPerPixel, F.Bits) << F.Row;
    const QString Name = Form.ListModel()->index(F.Row, 0).data().toString();
    EXPECT_EQ(Info.FileSize, QFileInfo(Folder + u'/' + Name).size()) << F.Row;
    const QString Line = TFormImageBrowser::InfoLine(Info);
    EXPECT_TRUE(Line.startsWith(QStringLiteral("%1x%2 pixels, %3 bits, ").arg(F.W).arg(F.H).arg(F.Bits))) << Line.toStdString();
    EXPECT_TRUE(Line.endsWith(QStringLiteral(". ")));
  }
  // 1536 bytes are shown as 1536 / 1024 = 1.5 KB.
  EXPECT_EQ(TFormImageBrowser::InfoLine({100, 200, 32, 1536, {}}), QStringLiteral("100x200 pixels, 32 bits, 1.5 KB. "));
  // Double-click closes with that row's file.
  const QRect Row = Form.ListView()->visualRect(Form.ListModel()->index(2, 0));
  // A single click already makes the row's file the chosen one; the double-click then accepts with
  // it.
  QTest::mouseClick(Form.ListView()->viewport(), Qt::LeftButton, {}, Row.center());
  EXPECT_EQ(Form.FileName(), Folder + QStringLiteral("/c.jpg"));
  QTest::mouseDClick(Form.ListView()->viewport(), Qt::LeftButton, {}, Row.center());
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_EQ(Form.FileName(), Folder + QStringLiteral("/c.jpg"));
}

TEST_F(WaypointTypeDialogs, ImageBrowserOfAnEmptyFolderChoosesNothing) {
  QTemporaryDir Dir;
  // The preselected file does not exist and the folder is empty, so nothing can be chosen.
  TFormImageBrowser Form(QStringLiteral("/nowhere/a.png"), QString(), Dir.path());
  EXPECT_EQ(Form.ListModel()->rowCount(), 0);
  EXPECT_EQ(Form.LabelFolderImages()->text(), QStringLiteral("0 Image(s)"));
  EXPECT_TRUE(Form.FileName().isEmpty());
  // No default folder was given, so its button stays hidden.
  EXPECT_FALSE(Form.ButtonFolderDefault()->isVisibleTo(&Form));
}

TEST(ImageThumbnail, ReadsSizesAndCapsWhatItDecodes) {
  QTemporaryDir Dir;
  TKvPtr<IBmp32> P(Bmp32Create(100, 200, 0));
  P->Clear(0x80FF0000);
  const QString Tall = Dir.filePath(QStringLiteral("tall.png"));
  ASSERT_TRUE(P->GetImage().save(Tall));
  const TImageFileInfo Info = ReadImageFileInfo(Tall, 64);
  EXPECT_EQ(Info.Width, 100);
  EXPECT_EQ(Info.Height, 200);
  EXPECT_EQ(Info.BitsPerPixel, 32);
  EXPECT_EQ(Info.FileSize, QFileInfo(Tall).size());
  // Asked for at most 64, the 100 x 200 picture keeps its proportions: 200 becomes 64 and 100
  // becomes 32.
  EXPECT_EQ(Info.Thumbnail.size(), QSize(32, 64));

  // A PNG header that declares 100000 x 100000 pixels: nothing is decoded, nothing thrown.
  QByteArray Huge = ReadFileBytes(Tall);
  // After the 8-byte signature, IHDR's length takes bytes 8-11 and its type 12-15, so width and
  // height sit at 16-23.
  Huge.replace(16, 8, QByteArray::fromHex("000186a0000186a0"));
  // The CRC covers the 4-byte chunk type and 13 data bytes (offsets 12 to 28) and follows at 29,
  // so the patched header still checks as valid.
  Huge.replace(29, 4, Crc32(Huge.mid(12, 17)));
  const QString HugeFile = Dir.filePath(QStringLiteral("huge.png"));
  ASSERT_TRUE(WriteFileBytes(HugeFile, Huge));
  const TImageFileInfo HugeInfo = ReadImageFileInfo(HugeFile, 64);
  // A declared size this large gives zero width and no thumbnail instead of an attempt to decode
  // it.
  EXPECT_EQ(HugeInfo.Width, 0);
  EXPECT_TRUE(HugeInfo.Thumbnail.isNull());
  // A TGA that is not one, and a file that is missing.
  ASSERT_TRUE(WriteFileBytes(Dir.filePath(QStringLiteral("bad.tga")), QByteArray(40, '\xff')));
  EXPECT_TRUE(ReadImageFileInfo(Dir.filePath(QStringLiteral("bad.tga")), 64).Thumbnail.isNull());
  EXPECT_EQ(ReadImageFileInfo(Dir.filePath(QStringLiteral("gone.png")), 64).Width, 0);
}

TEST_F(WaypointTypeDialogs, ManagerListsTypesPerDatabaseAndDeselectsReadOnlyOnes) {
  IWaypointDatabase* Other = OtherDatabase(QStringLiteral("Aardvark charts"));
  IWaypointDatabase* Empty = OtherDatabase(QStringLiteral("Zulu"));
  // Added out of order so that the list must sort the numbers by value, not as text.
  for (const char* Name : {"Type 9", "Type 10", "Type 1"}) AddType(FUser, QString::fromUtf8(Name), QStringLiteral("Icons/Mark.png"));
  IWaypointType* Locked = AddType(Other, QStringLiteral("Locked"), QStringLiteral("Icons/Flag.bmp"));
  IWaypointType* Free = AddType(Other, QStringLiteral("Free"), QStringLiteral("Icons/Cardinal.tga"));
  IKvError* Error = nullptr;
  Locked->SetReadOnly(true, Error);
  ASSERT_EQ(Error, nullptr);

  TFormWaypointTypeManager Form(FUser);
  TWaypointTypeTreeModel* M = Form.ListModel();
  // The user database stays first in both orders; only the other databases follow the sort, so
  // Aardvark moves from row 1 to row 2.
  for (Qt::SortOrder Order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    M->sort(0, Order);
    ASSERT_EQ(M->rowCount(), 3);
    EXPECT_EQ(M->index(0, 0).data().toString(), QStringLiteral("User database"));
    EXPECT_EQ(M->index(Order == Qt::AscendingOrder ? 1 : 2, 0).data().toString(), QStringLiteral("Aardvark charts"));
  }
  M->sort(0, Qt::AscendingOrder);
  const QModelIndex User = M->index(0, 0);
  QStringList Names;
  for (int I = 0; I < M->rowCount(User); ++I) Names << M->index(I, 0, User).data().toString();
  // Type names sort by their numbers: 1, 9, 10.
  EXPECT_EQ(Names, (QStringList{QStringLiteral("Type 1"), QStringLiteral("Type 9"), QStringLiteral("Type 10")}));
  const QModelIndex ZuluRow = M->index(2, 0);
  ASSERT_EQ(M->rowCount(ZuluRow), 1);
  // A database without types still shows one row, marked as a placeholder.
  EXPECT_TRUE(M->IsPlaceholderRow(M->index(0, 0, ZuluRow)));
  EXPECT_EQ(M->index(0, 1, M->IndexOf(Locked).parent()).data().toString().isEmpty() ||
                M->index(M->IndexOf(Locked).row(), 1, M->IndexOf(Locked).parent()).data().toString() == "read-only",
            true);

  QItemSelectionModel* Selection = Form.ListView()->selectionModel();
  Selection->select(M->IndexOf(Locked), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Selecting a read-only type is undone at once, so no row stays selected and edit and delete
  // stay off.
  EXPECT_FALSE(Selection->isRowSelected(M->IndexOf(Locked).row(), M->IndexOf(Locked).parent()));
  EXPECT_FALSE(Form.ButtonEdit()->isEnabled());
  EXPECT_FALSE(Form.ButtonDelete()->isEnabled());
  Selection->select(M->IndexOf(Free), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Selection->select(M->IndexOf(Locked), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Only Free remains selected after both selections.
  EXPECT_EQ(Selection->selectedRows().size(), 1);
  EXPECT_TRUE(Form.ButtonEdit()->isEnabled());
  EXPECT_TRUE(Form.ButtonDelete()->isEnabled());

  // Delete asks with the list of types, then deletes them.
  OnModal<TFormMsg>([](TFormMsg& Msg) {
    // Handles the confirmation opened by the delete click below; Yes lets the deletion go ahead.
    EXPECT_EQ(Msg.List().Count(), 2);  // the database heading and the type
    QTest::mouseClick(Msg.ButtonYes(), Qt::LeftButton);
  });
  QTest::mouseClick(Form.ButtonDelete(), Qt::LeftButton);
  EXPECT_TRUE(Free->IsDeleted());
  // Locked stays in Other and Free's row leaves the model.
  EXPECT_EQ(Other->GetTypeCount(), 1);
  EXPECT_FALSE(M->IndexOf(Free).isValid());

  // Adding a type to a database without types replaces its placeholder.
  TWaypointTypeTreeModel Lone(Empty, {QStringLiteral("Name")}, nullptr);
  Lone.Fill(false);
  const IWaypointType* Added = AddType(Empty, QStringLiteral("First"), QStringLiteral("Icons/Mark.png"));
  const QModelIndex Row = Lone.AddType(const_cast<IWaypointType*>(Added));
  // The placeholder is gone: the database row holds only the new type.
  EXPECT_EQ(Lone.rowCount(Row.parent()), 1);
  EXPECT_EQ(Lone.TypeAt(Row), Added);
}

TEST_F(WaypointTypeDialogs, ManagerAddsATypeToTheUserDatabase) {
  TFormWaypointTypeManager Form(FUser);
  // OK in the edit dialog adds a type with its defaults.
  OnModal<TFormWaypointTypeEdit>([](TFormWaypointTypeEdit& E) { QTest::mouseClick(E.ButtonOk(), Qt::LeftButton); });
  QTest::mouseClick(Form.ButtonAdd(), Qt::LeftButton);
  ASSERT_EQ(FUser->GetTypeCount(), 1);
  const QModelIndexList Selected = Form.ListView()->selectionModel()->selectedRows();
  ASSERT_EQ(Selected.size(), 1);
  // The new type is selected, which enables delete.
  EXPECT_EQ(Form.ListModel()->TypeAt(Selected.first()), FUser->GetType(0));
  EXPECT_TRUE(Form.ButtonDelete()->isEnabled());
}

TEST_F(WaypointTypeDialogs, ChooserEnablesOkOnlyWithATypeChosen) {
  IWaypointDatabase* Other = OtherDatabase(QStringLiteral("Almanac"));
  for (const char* Name : {"Buoy 10", "Buoy 2", "Buoy 3"}) AddType(FUser, QString::fromUtf8(Name), QStringLiteral("Icons/Mark.png"));
  AddType(Other, QStringLiteral("Harbour"), QStringLiteral("Icons/Flag.bmp"));
  TFormWaypointEditType Form(nullptr, FUser);
  TWaypointTypeTreeModel* M = Form.ListModel();
  for (Qt::SortOrder Order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
    M->sort(0, Order);
    // The manager's default type leads the list in both orders, ahead of the user database.
    EXPECT_EQ(M->TypeAt(M->index(0, 0)), FManager->GetDefaultType());
    EXPECT_EQ(M->index(1, 0).data().toString(), QStringLiteral("User database"));
  }
  const QModelIndex User = M->index(1, 0);
  EXPECT_EQ(M->index(0, 0, User).data().toString(), QStringLiteral("Buoy 2"));
  // Natural order again: Buoy 2, Buoy 3, Buoy 10.
  EXPECT_EQ(M->index(2, 0, User).data().toString(), QStringLiteral("Buoy 10"));

  // Nothing chosen at first: OK cannot hand back "no type".
  EXPECT_EQ(Form.WaypointType(), nullptr);
  EXPECT_FALSE(Form.ButtonOk()->isEnabled());
  // Selecting a database heading is not a type, so OK stays disabled.
  Form.ListView()->selectionModel()->select(User, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_FALSE(Form.ButtonOk()->isEnabled());
  const QModelIndex Buoy3 = M->index(1, 0, User);
  Form.ListView()->selectionModel()->select(Buoy3, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_TRUE(Form.ButtonOk()->isEnabled());
  EXPECT_EQ(GetWaypointItemName(Form.WaypointType()), QStringLiteral("Buoy 3"));

  // Execute: the caller's type is highlighted; Cancel keeps it, OK with another row takes that.
  IWaypointType* Chosen = FUser->GetType(0);
  // The caller's type is preselected, so OK is enabled at once; Escape then cancels.
  OnModal<TFormWaypointEditType>([](TFormWaypointEditType& F) {
    EXPECT_TRUE(F.ButtonOk()->isEnabled());
    QTest::keyClick(&F, Qt::Key_Escape);
  });
  // Cancel returns false and leaves Chosen as it was.
  EXPECT_FALSE(TFormWaypointEditType::Execute(Chosen, FUser));
  EXPECT_EQ(Chosen, FUser->GetType(0));
  OnModal<TFormWaypointEditType>([](TFormWaypointEditType& F) {
    // Row 0 at the top level is the default type.
    F.ListView()->selectionModel()->select(F.ListModel()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::mouseClick(F.ButtonOk(), Qt::LeftButton);
  });
  EXPECT_TRUE(TFormWaypointEditType::Execute(Chosen, FUser));
  EXPECT_EQ(Chosen, FManager->GetDefaultType());

  // "Add..." makes a type in the caller's database and chooses it.
  OnModal<TFormWaypointTypeEdit>([](TFormWaypointTypeEdit& E) { QTest::mouseClick(E.ButtonOk(), Qt::LeftButton); });
  QTest::mouseClick(Form.ButtonAdd(), Qt::LeftButton);
  // Three types existed, so the new one is the fourth and is named "Type 4"; it becomes the chosen
  // type.
  ASSERT_EQ(FUser->GetTypeCount(), 4);
  EXPECT_EQ(GetWaypointItemName(Form.WaypointType()), QStringLiteral("Type 4"));
  EXPECT_TRUE(Form.ButtonOk()->isEnabled());
}

// ---- pictures

TEST_F(WaypointTypeDialogs, Pictures) {
  // A manager that draws its default type with the program's default icon, as the program's does.
  TKvPtr<IBmp32> DefaultIcon(Bmp32Create(0, 0, 0));
  int32_t DefaultBits = 0;
  LoadImageToBmp32(ProgramPicture(QStringLiteral("Images/Default_icon.tga")), *DefaultIcon, DefaultBits);
  // The fixture's manager is released before a new one is made; TearDown releases this one in
  // turn.
  FManager.reset();
  FManager = CreateWaypointManager(DefaultIcon.get(), nullptr, 0, 11.5f, 11.5f, QStringLiteral("Tahoma"), 10, 0,
                                   0xFF000000, 8, 0, 0xFF000000, 8, 0, 0xFF000000, WaypointManagerUser);
  // BeginLoad and EndLoad are called with nothing loaded between them, so the user database below
  // is looked up by its name afterwards.
  FManager->BeginLoad(1);
  IKvError* LoadError = nullptr;
  FManager->EndLoad(LoadError);
  ASSERT_EQ(LoadError, nullptr) << Why(LoadError);
  FUser = FindWaypointDatabase(FManager.get(), QString::fromUtf8(WaypointUserDatabaseName));
  ASSERT_NE(FUser, nullptr);
  IWaypointDatabase* Other = OtherDatabase(QStringLiteral("Almanac marks"));
  OtherDatabase(QStringLiteral("Empty"));
  IWaypointType* Port = AddType(FUser, QStringLiteral("Port buoy"), QStringLiteral("Icons/Port buoy.png"), 0xFFCC0000);
  AddType(FUser, QStringLiteral("Starboard buoy"), QStringLiteral("Icons/Starboard buoy.png"), 0xFF008C3C);
  AddType(FUser, QStringLiteral("Cardinal"), QStringLiteral("Icons/Cardinal.tga"));
  IWaypointType* Flag = AddType(Other, QStringLiteral("Harbour office"), QStringLiteral("Icons/Flag.bmp"));
  IKvError* Error = nullptr;
  // Makes the harbour type read-only before the pictures of the manager and chooser are taken.
  Flag->SetReadOnly(true, Error);

  SaveWindowPictures(QStringLiteral("WaypointTypeFont"), 4, [] {
    return std::make_unique<TFormWaypointTypeEditFont>(TWaypointLabelFont{12, WaypointFontBold, 0xFFCC0000});
  });
  TKvPtr<IBmp32> Cardinal(Bmp32Create(0, 0, 0));
  int32_t Bits = 0;
  LoadImageToBmp32(ProgramPicture(QStringLiteral("Icons/Cardinal.tga")), *Cardinal, Bits);
  SaveWindowPictures(QStringLiteral("WaypointTypeTransparent"), 4, [&] {
    return std::make_unique<TFormWaypointTypeEditTransparent>(*Cardinal, AnalyseTransparency(*Cardinal).Colour);
  });
  TKvPtr<IWaypointTypeList> Types(WaypointTypeListCreate(0));
  Types->Add(Port);
  SaveWindowPictures(QStringLiteral("WaypointTypeEdit"), 4,
                     [&] { return std::make_unique<TFormWaypointTypeEdit>(FUser, Types.get()); });
  SaveWindowPictures(QStringLiteral("ImageBrowser"), 4, [] {
    const QString Icons = KvProgramFolder() + QStringLiteral("Icons/");
    auto Form = std::make_unique<TFormImageBrowser>(Icons + QStringLiteral("Flag.bmp"), Icons, Icons);
    // Shown and waited on until its thumbnails are done, so the saved picture shows them; the
    // failure message names the folder and its row count.
    Form->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->ThumbnailsDone(); }, 60000))
        << Form->Folder().toStdString() << " " << Form->ListModel()->rowCount();
    return Form;
  });
  SaveWindowPictures(QStringLiteral("WaypointTypeManager"), 4, [&] {
    auto Form = std::make_unique<TFormWaypointTypeManager>(FUser);
    // Port is selected so that the manager's picture shows a selected type with its buttons
    // enabled.
    Form->ListView()->selectionModel()->select(Form->ListModel()->IndexOf(Port),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return Form;
  });
  SaveWindowPictures(QStringLiteral("WaypointTypeChooser"), 4, [&] {
    // Port is passed as the current type, so the chooser opens with it highlighted.
    return std::make_unique<TFormWaypointEditType>(Port, FUser);
  });
}

}  // namespace
