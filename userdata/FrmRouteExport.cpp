/*
 * Export route dialog: extends the route column chooser with an export folder field, keeps that
 * folder in the route tool window's settings and checks it before closing. RouteExportFolder reads
 * the stored folder and also seeds the field. done refuses OK while the folder is empty or refused
 * by FolderRefusal; ExecuteRouteExportDialog then calls Apply, which saves the column choices and
 * the folder and returns the checked columns. Nothing is saved on Cancel.
 */
#include "FrmRouteExport.h"

#include <core/AppReg.h>
#include <core/FileDialogPlaces.h>
#include <core/GroupedTreeView.h>
#include <core/KvBrowseFolderFrm.h>
#include <core/KvFileIO.h>
#include <core/KvLibBinding.h>
#include <core/KvMsgBox.h>
#include <core/LanguageStrings.h>

#include <kvlib/base/KvException.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Settings section of the route tool window; RouteExportFolder and Apply read and write its
// ExportFolder value there.
const QString ToolWindowSection = QStringLiteral("Desktop\\ToolWindowRoutes\\");

constexpr TLanguageStrings TextCaption = {"Export route",  "Route exporteren", "Route exportieren", "Exporter la route",
                                          "Exportar ruta", "Esporta rotta",    "Eksportér rute",    "Exportera rutt"};
constexpr TLanguageStrings TextFolder = {"Folder",  "Map",      "Ordner", "Dossier",
                                         "Carpeta", "Cartella", "Mappe",  "Mapp"};
constexpr TLanguageStrings TextNoFolder = {
    "No export folder specified.",          "Geen exportmap opgegeven.",
    "Kein Exportordner angegeben.",         "Aucun dossier d'exportation indiqué.",
    "No se ha indicado ninguna carpeta de exportación.", "Nessuna cartella di esportazione indicata.",
    "Ingen eksportmappe angivet.",          "Ingen exportmapp angiven."};
constexpr TLanguageStrings TextFolderMissing = {
    "The specified exportfolder doesn't exist.",      "De opgegeven exportmap bestaat niet.",
    "Der angegebene Exportordner existiert nicht.",  "Le dossier d'exportation indiqué n'existe pas.",
    "La carpeta de exportación indicada no existe.", "La cartella di esportazione indicata non esiste.",
    "Den angivne eksportmappe findes ikke.",         "Den angivna exportmappen finns inte."};
constexpr TLanguageStrings TextCannotExport = {
    "The route cannot be exported.",  "De route kan niet worden geëxporteerd.", "Die Route kann nicht exportiert werden.",
    "La route ne peut pas être exportée.", "La ruta no se puede exportar.", "La rotta non può essere esportata.",
    "Ruten kan ikke eksporteres.",    "Rutten kan inte exporteras."};

}  // namespace

// An unset value reaches UserDocumentFolder as an empty string, and that call decides the folder
// then.
QString RouteExportFolder() {
  // Never the program's own folder, where a user of a system-wide install cannot write.
  return UserDocumentFolder(
      AppRegReadStringDef(GetAppReg(), 1, ToolWindowSection, QStringLiteral("ExportFolder"), QString()));
}

TFormRouteExport::TFormRouteExport(const TFrameRoutes& Frame)
    : TFormRouteColumns(Frame, QStringLiteral("Export"), [](int) { return true; }) {
  setWindowTitle(LangStr(TextCaption));
  FEditFolder = new QLineEdit(RouteExportFolder(), this);
  FButtonFolder = new QToolButton(this);
  FButtonFolder->setText(QStringLiteral("..."));
  auto* Row = new QHBoxLayout;
  Row->addWidget(FEditFolder, 1);
  Row->addWidget(FButtonFolder);
  General()->addRow(LangStr(TextFolder) + u':', Row);
  connect(FButtonFolder, &QToolButton::clicked, this, &TFormRouteExport::ButtonFolderClick);
  setTabOrder(FEditFolder, FButtonFolder);
  // Tab runs from the folder field to its browse button and on into the column list.
  setTabOrder(FButtonFolder, ListView());
}

void TFormRouteExport::ButtonFolderClick() {
  TBrowseFolderDialog Dialog;
  Dialog.Folder = FEditFolder->text();
  // The browse opens on the field's current text; a chosen folder is shown with native separators,
  // and a cancelled browse leaves the field as it was.
  Dialog.Kind = bkSave;
  if (Dialog.Execute(this)) FEditFolder->setText(QDir::toNativeSeparators(Dialog.Folder));
}

void TFormRouteExport::done(int Result) {
  if (Result == QDialog::Accepted) {
    // Trimmed so the folder checked here is the same text Apply later writes.
    const QString Folder = FEditFolder->text().trimmed();
    // Looked at off the UI thread: the kept folder may lie on a share that stopped answering.
    const QString Refusal = Folder.isEmpty() ? LangStr(TextNoFolder) : FolderRefusal(Folder, LangStr(TextFolderMissing));
    if (!Refusal.isEmpty()) {
      MessageDlg(Refusal + QStringLiteral("\n\n") + LangStr(TextCannotExport), mtError, {mbOK}, 0);
      // Returning without calling the base keeps the dialog open for correction.
      return;
    }
  }
  TFormRouteColumns::done(Result);
}

std::vector<int> TFormRouteExport::Apply() const {
  const std::vector<int> Checked = Columns()->Apply();
  IKvError* Error = nullptr;
  // Written only after the columns are applied; a failure throws with the column choices already
  // saved.
  AppRegWriteString(GetAppReg(), 1, ToolWindowSection, QStringLiteral("ExportFolder"), FEditFolder->text().trimmed(),
                    Error);
  if (Error) throw Exception(QStringLiteral("The export folder could not be saved: ") + KvErrorToStr(Error));
  return Checked;
}

bool ExecuteRouteExportDialog(const TFrameRoutes& Frame, std::vector<int>& Columns) {
  TFormRouteExport Form(Frame);
  if (Form.exec() != QDialog::Accepted) return false;
  // Apply runs only after OK, so Columns is left untouched on Cancel.
  Columns = Form.Apply();
  return true;
}
