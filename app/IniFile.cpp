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
  const int value = text.toInt(&ok, 10);
  return ok ? value != 0 : defaultValue;
}

double IniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const {
  const QString text = ReadString(section, key, QString());
  bool ok = false;
  const double value = NumberLocale().toDouble(text, &ok);
  return ok ? value : defaultValue;
}

bool IniFile::HasSection(const QString& section) const {
  const auto text = ReadTextFile(path_);
  return text && IniText(*text).HasSection(section);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) const {
  WriteOnce([&](IniWriteBatch& batch) { batch.WriteString(section, key, value); });
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) const {
  WriteOnce([&](IniWriteBatch& batch) { batch.WriteInteger(section, key, value); });
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) const {
  WriteOnce([&](IniWriteBatch& batch) { batch.WriteBool(section, key, value); });
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value) const {
  WriteOnce([&](IniWriteBatch& batch) { batch.WriteFloat(section, key, value); });
}

void IniFile::WriteOnce(const std::function<void(IniWriteBatch&)>& write) const {
  IniWriteBatch batch(*this);
  write(batch);
  batch.Commit();
}

IniWriteBatch::IniWriteBatch(const IniFile& ini) : path_(ini.Path()) {
  const auto text = ReadTextFile(path_);
  // A file that exists but cannot be read is left alone rather than replaced
  // by the keys of this batch.
  readable_ = text || !QFileInfo::exists(path_);
  text_ = std::make_unique<IniText>(text.value_or(QString()));
}

IniWriteBatch::~IniWriteBatch() = default;

void IniWriteBatch::WriteString(const QString& section, const QString& key, const QString& value) {
  text_->SetValue(section, key, value);
}

void IniWriteBatch::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void IniWriteBatch::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniWriteBatch::WriteFloat(const QString& section, const QString& key, double value) {
  WriteString(section, key, NumberLocale().toString(value, 'g', QLocale::FloatingPointShortest));
}

void IniWriteBatch::Commit() {
  // A settings write that fails is not the user's concern; the next run simply
  // starts from the value that is still in the file.
  if (readable_) (void)WriteTextFile(path_, text_->ToText());
}

}  // namespace vesk
