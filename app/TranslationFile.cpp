#include "app/TranslationFile.h"

#include <QRegularExpression>
#include <QSet>

#include "app/IniText.h"
#include "app/TextFile.h"

namespace vesk {
namespace {

// Puts a value into the slot its property (lower case) names; a key of no
// form the translator knows is ignored.
void Apply(ObjectTranslation& target, const QString& property, const QString& value) {
  static const QRegularExpression indexed(QStringLiteral("^(items|lines)\\[(\\d+)\\](\\.text)?$"));
  const auto setIfPresent = [&value](std::optional<QString>& slot) {
    if (!value.isEmpty()) slot = value;
  };
  if (property == u"caption")
    setIfPresent(target.caption);
  else if (property == u"hint")
    setIfPresent(target.hint);
  else if (property == u"text")
    setIfPresent(target.text);
  else if (property == u"titulo" || property == u"unidade") {
    if (!value.isEmpty()) target.properties.emplace(property, value);
  } else {
    const QRegularExpressionMatch match = indexed.match(property);
    bool ok = false;
    const int index = match.hasMatch() ? match.captured(2).toInt(&ok) : 0;
    if (!ok) return;
    const bool isItems = match.captured(1) == u"items";
    const bool isTreeText = !match.captured(3).isEmpty();
    if (isItems && isTreeText)
      target.treeItems.emplace(index, value);
    else if (isItems && !value.isEmpty())
      target.items.emplace(index, value);
    else if (!isItems && !isTreeText)
      target.lines.emplace(index, value);
  }
}

// [Ident] `key`; "" when missing or damaged.
QString IdentValue(const IniText& ini, const char* key) {
  const QString value = ini.Value(QStringLiteral("Ident"), QString::fromLatin1(key)).value_or(QString());
  return IsDamagedText(value) ? QString() : value;
}

}  // namespace

std::optional<TranslationFile> TranslationFile::Load(const QString& path) {
  const auto text = ReadTextFile(path);
  if (!text) return std::nullopt;
  TranslationFile file;
  const IniText ini(*text);
  file.language_ = IdentValue(ini, "Language");
  file.idName_ = IdentValue(ini, "IdName");
  // As in any ini lookup, the first of repeated keys is the one that counts.
  QSet<QString> seen;
  ini.ForEachEntry([&file, &seen](const QString& section, const QString& key, const QString& value) {
    // A damaged line is skipped: its object keeps its design text rather
    // than take a garbled one, and the file's other lines still apply.
    if (IsDamagedText(section) || IsDamagedText(key) || IsDamagedText(value)) return;
    const qsizetype dot = key.indexOf(u'.');
    if (dot <= 0) return;
    const QString id = section.toLower() + u']' + key.toLower();
    if (seen.contains(id)) return;
    seen.insert(id);
    Apply(file.windows_[section.toLower()][key.left(dot).toLower()], key.mid(dot + 1).toLower(), value);
  });
  return file;
}

bool TranslationFile::IsLanguageFile() const {
  return !language_.isEmpty() && idName_.compare(QLatin1String(kTranslationIdName), Qt::CaseInsensitive) == 0;
}

const ObjectTranslation* TranslationFile::Find(const QString& window, const QString& object) const {
  const auto w = windows_.find(window.toLower());
  if (w == windows_.end()) return nullptr;
  const auto o = w->second.find(object.toLower());
  return o == w->second.end() ? nullptr : &o->second;
}

}  // namespace vesk
