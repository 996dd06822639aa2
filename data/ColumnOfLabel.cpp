/*
 * Maps a label shown in a field list back to the address column it names, first by the program
 * message texts, then by the custom field names.
 */
#include "data/ColumnOfLabel.h"

namespace vesk {

const std::array<FieldLabel, 48> kFieldLabels{{
    {78, "LName"},        {79, "FName"},       {80, "FirstLast"},    {81, "Title"},       {82, "FullTitle"},
    {83, "Appointment"},  {84, "Appointment"}, {85, "Company"},      {86, "Function"},    {87, "Role"},
    {88, "Address"},      {89, "Zip"},         {90, "City"},         {91, "State"},       {92, "Country"},
    {93, "BAddress"},     {94, "BZip"},        {95, "BCity"},        {96, "BState"},      {97, "BCountry"},
    {98, "HPhone"},       {99, "WPhone"},      {100, "MPhone"},      {101, "Fax"},        {102, "WFax"},
    {103, "Email1"},      {104, "Email2"},     {105, "WEmail"},      {106, "URL"},        {107, "BURL"},
    {108, "Comment"},     {109, "AppNote"},    {110, "Category"},    {111, "Marked"},     {112, "CreationDate"},
    {113, "OnePhone"},    {114, "CompName"},   {115, "OpCivil"},     {116, "OpState"},    {117, "OpCountry"},
    {118, "OpFirstLast"}, {119, "OpCityZip"},  {120, "OpCompName"},  {121, "OpOnePhone"}, {122, "AddressIsHome"},
    {123, "IsBirthday"},  {124, "Days"},       {125, "LineAddress"},
}};

QString ColumnOfLabel(const QString& label, const std::function<QString(int)>& getMessageText,
                      const std::array<QString, 4>& customNames) {
  for (const FieldLabel& entry : kFieldLabels) {
    // Message texts are fetched anew on each call, one per entry, and the first equal text wins. A
    // label matching nothing is returned unchanged, so a column name passes through.
    if (getMessageText(entry.message) == label) return QString::fromLatin1(entry.column);
  }
  for (size_t i = 0; i < customNames.size(); ++i) {
    // Index 0 gives Cust1 and index 3 gives Cust4.
    if (!customNames[i].isEmpty() && customNames[i] == label) return QStringLiteral("Cust%1").arg(i + 1);
  }
  return label;
}

}  // namespace vesk
