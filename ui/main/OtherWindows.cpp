/*
 * Holds the fixed creation order of the windows made after the main window and creates them in
 * that order. Each name either goes to a builder the caller supplies or, when its design carries a
 * caption, becomes a hidden dialog owned by the main window, with a note and a Fermer button.
 * StartUpWindowOrder gives the same order as names, read from the same table, so the two cannot
 * drift apart.
 */
#include "ui/main/OtherWindows.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace vesk {

namespace {

// A window name and its caption. A null caption means CreateWindowsInOrder makes nothing for that
// name unless the caller supplies a builder for it.
struct WindowDesign {
  const char* objectName;
  const char* caption;  // nullptr: the caller builds this one
};

// The creation order; the main window comes before them all.
constexpr std::array<WindowDesign, 32> kWindows{{
    {"F_Date", "Echéances"},
    {"AboutBox", "A propos"},
    {"F_Excel", nullptr},
    {"F_Fusion", "Publipostage"},
    {"F_ImportText", nullptr},
    {"F_MailToAll", "email : envoi groupé"},
    {"F_MemoBig", "Mémo"},
    {"F_Options", "Options et Paramètres"},
    {"F_PassCreate", "Mot de passe"},
    {"F_Position", "Position"},
    {"F_Postal", nullptr},
    {"F_Print", "Impression"},
    {"ProgPhoneDlg", "Boutons d'appel rapide: téléphone"},
    {"ProgEmailDlg", "Appel rapide: email"},
    {"PrintLines", "Impression en liste"},
    {"PrintLabs", "Impression d'étiquettes"},
    {"F_Repair", "Réparation des tables"},
    {"F_Request", "Requêtes"},
    {"FSave", "Copie des tables"},
    {"PrintEnv", "Impression d'enveloppes"},
    {"DatMod", nullptr},
    {"F_Layout", "Mise en page"},
    {"F_Path", nullptr},
    {"PrintFiche", "Impression de fiches"},
    {"F_FastPhone", "Appeler :"},
    {"F_FastEmail", "Envoyer un message à :"},
    {"F_MailList", "Listes de diffusion"},
    {"F_MailOptions", "Options d'envoi"},
    {"F_Open", nullptr},
    {"F_DefLabs", "Formats d'étiquettes"},
    {"F_Tips", "Aide rapide"},
    {"F_EditFields", "Edition de champs"},
}};

// Called only for designs whose caption is not null. The dialog is parented to owner, so Qt
// deletes it with the owner. Its close button accepts, which ends an exec() call such as the one
// in ShowWindow.
QDialog* CreatePlaceholder(QWidget* owner, const WindowDesign& design) {
  auto* window = new QDialog(owner);
  window->setObjectName(QString::fromLatin1(design.objectName));
  window->setWindowTitle(QString::fromUtf8(design.caption));
  auto* note = new QLabel(QString::fromUtf8("Cette fenêtre viendra dans une version ultérieure."), window);
  note->setObjectName(QStringLiteral("L_Later"));
  auto* close = new QPushButton(QString::fromUtf8("&Fermer"), window);
  close->setObjectName(QStringLiteral("B_Close"));
  QObject::connect(close, &QPushButton::clicked, window, &QDialog::accept);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(note);
  layout->addWidget(close, 0, Qt::AlignRight);
  window->hide();
  return window;
}

}  // namespace

// Built on the first call from kWindows and kept in a function-local static, so every call returns
// the same vector of 32 names.
const std::vector<QString>& StartUpWindowOrder() {
  static const std::vector<QString> order = [] {
    std::vector<QString> names;
    for (const WindowDesign& design : kWindows) names.push_back(QString::fromLatin1(design.objectName));
    return names;
  }();
  return order;
}

std::vector<std::pair<QString, QWidget*>> CreateWindowsInOrder(
    QWidget* mainForm, const std::map<QString, std::function<QWidget*()>>& builtOnes) {
  std::vector<std::pair<QString, QWidget*>> created;
  for (const WindowDesign& design : kWindows) {
    const QString name = QString::fromLatin1(design.objectName);
    QWidget* window = nullptr;
    // A builder takes precedence over the table's caption: a name that has both gets the builder's
    // window, never the generic dialog.
    if (const auto builder = builtOnes.find(name); builder != builtOnes.end()) {
      window = builder->second();
    } else if (design.caption != nullptr) {
      window = CreatePlaceholder(mainForm, design);
    }
    // A builder that returns nullptr (as for DatMod), or a name with neither a builder nor a
    // caption, adds no entry. The result can therefore be shorter than StartUpWindowOrder, and its
    // positions need not match the positions there.
    if (window != nullptr) created.emplace_back(name, window);
  }
  return created;
}

}  // namespace vesk
