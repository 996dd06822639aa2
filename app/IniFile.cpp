#include "app/IniFile.h"

#include <QFileInfo>
#include <QLocale>
#include <utility>

#include "app/IniText.h"
#include "app/TextFile.h"

namespace vesk {
namespace {

// Values come back through a buffer of 2048 characters, terminator included.
constexpr qsizetype kMaxValueLength = 2047;

// The locale's number format without thousands separators, so "1,1" under a
// point locale is not taken for eleven.
QLocale NumberLocale() {
  QLocale locale;
  locale.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
  return locale;
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const auto text = ReadTextFile(path_);
  if (!text) return defaultValue.left(kMaxValueLength);
  const auto value = IniText(*text).Value(section, key);
  return value.value_or(defaultValue).left(kMaxValueLength);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  const QString text = ReadString(section, key, QString());
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  return ok ? value : defaultValue;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  const QString text = ReadString(section, key, QString());
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok, 10);
  return ok ? value != 0 : defaultValue;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const {
  const QString text = ReadString(section, key, QString());
  bool ok = false;
  const double value = NumberLocale().toDouble(text, &ok);
  return ok ? value : defaultValue;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) const {
  // A settings write that fails is not the user's concern; the next run simply
  // starts from the value that is still in the file. A file that exists but
  // cannot be read is left alone rather than replaced by this one key.
  const auto text = ReadTextFile(path_);
  if (!text && QFileInfo::exists(path_)) return;
  IniText ini(text.value_or(QString()));
  ini.SetValue(section, key, value);
  (void)WriteTextFile(path_, ini.ToText());
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) const {
  WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) const {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value) const {
  WriteString(section, key, NumberLocale().toString(value, 'g', QLocale::FloatingPointShortest));
}

}  // namespace vesk
