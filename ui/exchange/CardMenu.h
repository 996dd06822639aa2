#pragma once
// The business-card items of the main window: Fichier, "Carte de &visite
// électronique" with "&Créer" ("avec fiche courante", tag 0; "avec toutes
// fiches", tag 1) and "&Importer ...", and the list's pop-up item "Carte de
// visite ..." (tag 0). Cards are written into the data folder's "VCard"
// folder and read, by default, from its "VCards" folder, with progress and
// cancel; an import shows its preview before it writes.

#include <QObject>
#include <QStringList>

class QMenu;

namespace vesk {

class TMainForm;

class CardMenu : public QObject {
  Q_OBJECT
 public:
  // Adds the items to `fileMenu` (before its last separator) and `listPopup`.
  CardMenu(TMainForm& form, QMenu& fileMenu, QMenu& listPopup, QObject* parent = nullptr);

  // Writes the cards of the current record (tag 0) or of the whole view (tag 1).
  void MVcardCreateClick(int tag);
  // Asks for card files and imports them.
  void MVcardImportClick();
  // Imports `files` (what the file dialog returned).
  void ImportFiles(const QStringList& files);

 private:
  TMainForm& form_;
};

}  // namespace vesk
