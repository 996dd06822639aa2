// The how-to texts of the tips window. French is the program's own language
// and the tips table has one text per row, so they are shipped in French.

#include "data/ShippedRows.h"

namespace vesk {

namespace {

// Holds two pointers into string literals, so kTips can be constexpr and own no strings. TipRows
// copies both texts into std::string when it builds the rows.
struct Tip {
  // The text goes into the row's Description field and `text` into its Text field. The limit is
  // counted in bytes of the literal, not in characters.
  const char* question;  // shown in the list; at most 100 bytes, each one different
  const char* text;
};

// TipRows walks this table from front to back, so an entry's position is its row's position in the
// tips table. Adding a tip means appending one entry with both texts; nothing else has to be
// registered. The texts name menus, pages and shortcuts such as Ctrl+M or F4 only as plain text,
// so nothing links them to the real menus. Renaming a menu item therefore needs a matching edit
// here.
constexpr Tip kTips[] = {
    {"Comment retrouver rapidement un contact ?",
     "Choisissez dans la zone Rechercher le critère (par nom, par prénom, par société ou par téléphone), puis "
     "tapez le début du texte cherché : la liste se place sur la première fiche qui correspond."},
    {"À quoi servent les onglets de l'alphabet ?",
     "Cliquez sur une lettre au-dessus de la liste pour n'afficher que les fiches qui commencent par cette "
     "lettre. L'onglet vide, à gauche, affiche de nouveau toutes les fiches."},
    {"Comment modifier une fiche ?",
     "Passez en mode édition avec le bouton Edition, modifiez les champs, puis enregistrez. Hors du mode "
     "édition, les fiches sont protégées contre les modifications involontaires."},
    {"Comment trier la liste ?",
     "Le menu Tri classe les fiches par nom, prénom, société, date de création, code postal ou téléphone. "
     "Ordre croissant (Ctrl+A) et Ordre décroissant (Ctrl+Z) inversent le sens du classement."},
    {"Comment n'afficher qu'une catégorie ?",
     "Dans le menu Filtres, choisissez la catégorie voulue : seules ses fiches restent dans la liste. Vous "
     "pouvez aussi n'afficher que les sociétés ou que les personnes privées. Supprimez le filtre pour tout "
     "revoir."},
    {"À quoi servent les marques ?",
     "Cochez la case de marque d'une fiche pour la retenir. Afficher fiches marquées (Ctrl+M) ne montre "
     "qu'elles, par exemple pour les imprimer ou les exporter ; Effacer toutes les marques (Ctrl+E) remet "
     "tout à zéro."},
    {"Comment créer une requête ?",
     "Une requête enregistre des conditions sur les champs (par exemple : ville égale à LYON et catégorie "
     "Clients). Créez-la dans l'éditeur de requêtes, donnez-lui un nom, puis appliquez-la depuis Filtres, "
     "Filtrer selon requête."},
    {"Comment exporter mes adresses vers un tableur ?",
     "Le menu Fichier ouvre la fenêtre d'exportation au format texte : choisissez les champs et le "
     "séparateur (tabulation, point-virgule ou virgule), puis Sauvegarde sur disque ou Export vers tableur. "
     "Seules les fiches affichées sont exportées."},
    {"Comment importer un fichier d'adresses ?",
     "Importer un fichier texte lit un fichier délimité : associez chaque colonne du fichier à un champ de "
     "la fiche, vérifiez l'aperçu ligne par ligne, puis lancez l'importation. Les fiches importées peuvent "
     "recevoir une catégorie."},
    {"Comment échanger une carte de visite électronique ?",
     "Fichier, Carte de visite électronique, Créer enregistre la fiche courante ou toutes les fiches au "
     "format vCard (.vcf). Importer lit une carte reçue et en fait une nouvelle fiche."},
    {"Comment imprimer des étiquettes ?",
     "Dans la fenêtre d'impression, page Etiquettes, réglez le nombre de colonnes, choisissez le format de "
     "la planche et le nombre d'étiquettes. Sur une planche entamée, indiquez la colonne et la rangée où "
     "commencer ; Mise en page décale l'impression de quelques millimètres."},
    {"Comment imprimer une enveloppe ?",
     "Page Enveloppes de la fenêtre d'impression, choisissez le format (DL, C5, C6 ou C4). Vous pouvez "
     "imprimer votre adresse d'expéditeur, lue dans un fichier texte, ou un logo, et ajuster la position de "
     "l'adresse avec Mise en page."},
    {"Comment appeler un contact ?",
     "Cliquez sur le bouton Appeler à côté d'un numéro de téléphone : le numéro est composé tel qu'il est "
     "écrit dans la fiche. Pour un contact à l'étranger, saisissez-le avec son indicatif, par exemple "
     "+32 2 512 34 56. Réglez d'abord votre modem ou votre téléphonie dans les options."},
    {"Comment envoyer un e-mail à un contact ?",
     "Le bouton Nouveau message à côté d'une adresse e-mail ouvre votre messagerie avec l'adresse déjà "
     "remplie. Une liste de diffusion (menu Filtres) regroupe plusieurs contacts pour un envoi commun."},
    {"Comment être prévenu d'un rendez-vous ou d'un anniversaire ?",
     "Page Autres, saisissez la date dans Echéance et le nombre de jours d'avance dans Alerter. Le bouton "
     "... permet de marquer la date comme un anniversaire, rappelé chaque année."},
    {"Comment voir les alarmes du jour ?",
     "Vérifier les alarmes maintenant recherche les échéances proches ; Filtrer les alarmes actives (F4) "
     "n'affiche ensuite que ces fiches. Dans les options, la vérification peut se faire à chaque démarrage."},
    {"Que faire si la base semble abîmée ?",
     "Menu Entretien : Vérifier les tables signale les problèmes sans rien changer, Réparer les tables les "
     "corrige et Optimiser la table Adresses la compacte. Faites d'abord une copie de la base de données."},
    {"Comment sauvegarder mes données ?",
     "Copier la base de données enregistre toutes les tables dans un autre dossier, par exemple sur une clé "
     "USB ; Recharger une copie les remet en place. Une copie automatique peut être faite en quittant le "
     "programme."},
    {"Comment utiliser plusieurs carnets d'adresses ?",
     "Emplacement des données permet de créer un nouveau dossier de données et de passer de l'un à l'autre. "
     "Chaque dossier a ses propres fiches, requêtes et listes."},
    {"Comment choisir la langue et les réglages ?",
     "La fenêtre Options regroupe les réglages : langue de l'interface, téléphone et pays d'appel, "
     "messagerie, alarmes au démarrage et taille des fenêtres. Le choix est gardé pour les prochaines "
     "sessions."},
};

}  // namespace

// Builds a new list on every call, one row per entry of kTips, so it holds twenty rows.
TShippedRows TipRows() {
  TShippedRows rows;
  // Each row has exactly two (field name, value) pairs, Description first and Text second. The
  // const char* values become std::string here, so the returned rows do not point into the
  // literals.
  for (const Tip& tip : kTips) rows.push_back({{"Description", tip.question}, {"Text", tip.text}});
  return rows;
}

}  // namespace vesk
