#pragma once
// A data module over fresh temporary program and data folders made by the
// installation code from the shipped schemas, with hooks that record what the
// module tells the shell (log lines, menu rebuilds, upgrades).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "data/DatMod.h"
#include "data/Installation.h"
#include "tests/support/TestFolder.h"

namespace vesk::testing {

inline TSchemaSource ShippedSchemas() { return SchemaFolder(QStringLiteral(VESK_SOURCE_DIR "/data/schemas")); }

// The log and field-label messages the tests read, each recognisable.
inline QString TestMessage(int number) {
  static const std::map<int, QString> texts{
      {4, "(sans nom)"},         {12, "France"},           {16, "Suppression "},       {17, "Ajout "},
      {18, "Modification "},     {19, "d'une fiche : "},   {33, "d'une catégorie : "}, {34, "d'un pays : "},
      {35, "d'une civilité : "}, {36, "d'une requête : "}, {46, "de la catégorie : "},
      {162, "Index rebuilt: %s"}};
  auto it = texts.find(number);
  return it != texts.end() ? it->second : QStringLiteral("msg%1").arg(number);
}

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = FreshTestFolder("vesk-datmod");
    programFolder_ = QString::fromStdString((root_ / "program").string());
    dataFolder_ = QString::fromStdString((root_ / "data").string());
    CreateProgramTables(programFolder_, ShippedSchemas());
    CreateDataFolder(dataFolder_, ShippedSchemas(), QStringLiteral("FE"));
  }
  void TearDown() override {
    datMod_.reset();
    std::filesystem::remove_all(root_);
  }

  // The data module connected to the folders, lookup tables of language F.
  TDatMod& DatMod() {
    if (!datMod_) {
      DatModHooks hooks;
      hooks.GetMessageText = TestMessage;
      hooks.LogDataChanges = [this] { return logData_; };
      hooks.AddLogLine = [this](const QString& text, const QString& subject) { log_.push_back(text + subject); };
      hooks.NewRecordDefaults = [this] { return defaults_; };
      hooks.RebuildCategoryMenu = [this] { ++menuRebuilds_; };
      hooks.Warn = [this](const QString& text) { warnings_.push_back(text); };
      datMod_ = std::make_unique<TDatMod>(std::move(hooks));
      datMod_->PointLookupTables(QChar('F'));
      datMod_->ConnectDataFolder(dataFolder_, programFolder_);
    }
    return *datMod_;
  }

  // Adds one address through the main query in edit mode and returns to browsing.
  void AddAddress(const std::vector<std::pair<const char*, std::string>>& values) {
    TVdbQuery& query = DatMod().Query;
    query.Append();
    for (const auto& [field, value] : values) query.FieldByName(field).SetAsString(value);
    query.Post();
  }

  std::filesystem::path root_;
  QString programFolder_;
  QString dataFolder_;
  bool logData_ = true;
  NewRecordValues defaults_;
  std::vector<QString> log_;
  int menuRebuilds_ = 0;
  std::vector<QString> warnings_;
  std::unique_ptr<TDatMod> datMod_;
};

}  // namespace vesk::testing
