/*
 * Holds an ini file as a list of lines and answers every call by rescanning them from the top. A
 * header is any trimmed line starting with '[' that holds ']'. A section runs from its header to
 * the next header. Value and SetValue share FindSection, SectionEnd and FindKey, so a key is
 * replaced on the same line it is read from.
 */
#include "app/IniText.h"

#include "app/TextFile.h"

namespace vesk {
namespace {

bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The name between the brackets of a section header line, or nothing.
std::optional<QStringView> SectionName(QStringView line) {
  const QStringView trimmed = line.trimmed();
  if (!trimmed.startsWith(u'[')) return std::nullopt;
  const qsizetype close = trimmed.indexOf(u']');
  if (close < 0) return std::nullopt;
  // "  [ Phone ] ; x" gives "Phone"; anything after ']' is ignored.
  return trimmed.mid(1, close - 1).trimmed();
}

struct KeyLine {
  QStringView key;
  QStringView value;
};

std::optional<KeyLine> ParseKeyLine(QStringView line) {
  const QStringView trimmed = line.trimmed();
  // A '[' line without ']' is neither a header nor a key, so it is skipped everywhere.
  if (trimmed.isEmpty() || trimmed.front() == u';' || trimmed.front() == u'#' || trimmed.front() == u'[') {
    return std::nullopt;
  }
  const qsizetype equals = trimmed.indexOf(u'=');
  // Requiring a position above 0 rejects a line starting with '=' (an empty key). "name=" is still
  // a key, with an empty value.
  if (equals <= 0) return std::nullopt;
  return KeyLine{trimmed.left(equals).trimmed(), trimmed.mid(equals + 1).trimmed()};
}

QString OneLine(QString value) {
  // "\r\n" is replaced first, so a CRLF break becomes one blank rather than two.
  value.replace(QLatin1String("\r\n"), QLatin1String(" "));
  value.replace(u'\r', u' ');
  value.replace(u'\n', u' ');
  return value;
}

}  // namespace

IniText::IniText(const QString& text)
    : lines_(SplitLines(text)), lineEnd_(text.contains(QLatin1String("\r\n")) ? "\r\n" : "\n") {}

int IniText::FindSection(const QString& section) const {
  for (int i = 0; i < lines_.size(); ++i) {
    const auto name = SectionName(lines_[i]);
    if (name && SameName(*name, section)) return i;
  }
  return -1;
}

int IniText::SectionEnd(int header) const {
  // The end is the next header or the end of the list, so comments and blank lines before the next
  // header count as part of this section.
  int i = header + 1;
  while (i < lines_.size() && !SectionName(lines_[i])) ++i;
  return i;
}

int IniText::FindKey(int header, const QString& key) const {
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    const auto entry = ParseKeyLine(lines_[i]);
    if (entry && SameName(entry->key, key)) return i;
  }
  return -1;
}

std::optional<QString> IniText::Value(const QString& section, const QString& key) const {
  const int header = FindSection(section);
  if (header < 0) return std::nullopt;
  const int line = FindKey(header, key);
  if (line < 0) return std::nullopt;
  // FindKey only returns lines that ParseKeyLine accepted, so dereferencing the result here holds.
  return ParseKeyLine(lines_[line])->value.toString();
}

void IniText::SetValue(const QString& section, const QString& key, const QString& value) {
  const QString single = OneLine(value);
  const int header = FindSection(section);
  if (header < 0) {
    // The new header uses `section` as passed; later lookups match it regardless of case.
    lines_.append(u'[' + section + u']');
    lines_.append(key + u'=' + single);
    return;
  }
  if (const int line = FindKey(header, key); line >= 0) {
    // The key keeps its spelling from the file: setting "name" on "Name = Old" gives "Name=new",
    // with the blanks around '=' dropped.
    lines_[line] = ParseKeyLine(lines_[line])->key.toString() + u'=' + single;
    return;
  }
  // After the section's last key, so comments and blank lines that introduce
  // the next section stay with it.
  int insertAt = header + 1;
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    // With no key lines in the section, insertAt stays directly under the header.
    if (ParseKeyLine(lines_[i])) insertAt = i + 1;
  }
  lines_.insert(insertAt, key + u'=' + single);
}

void IniText::ForEachEntry(
    const std::function<void(const QString& section, const QString& key, const QString& value)>& visit) const {
  QString section;
  bool inSection = false;
  for (const QString& line : lines_) {
    if (const auto name = SectionName(line)) {
      section = name->toString();
      inSection = true;
    } else if (const auto entry = ParseKeyLine(line); entry && inSection) {
      visit(section, entry->key.toString(), entry->value.toString());
    }
  }
}

QString IniText::ToText() const {
  QString text;
  for (const QString& line : lines_) {
    text += line;
    // Every line gets a line end, the last one included, so no lines give an empty text.
    text += lineEnd_;
  }
  return text;
}

}  // namespace vesk
