#pragma once
// The main window's text exchange items: "Exporter comme texte ..." from
// the File menu (tag 1, the current view) and from the list's pop-up menu
// (tag 0, the current record only, the filter put back afterwards), and
// "Importer un fichier texte ...".

namespace vesk {

class TMainForm;
class TF_Excel;
class TF_ImportText;

void ConnectExchangeMenu(TMainForm& form, TF_Excel& exportWindow, TF_ImportText& importWindow);

}  // namespace vesk
