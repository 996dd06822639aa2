#pragma once
// The text of an ini file as its lines, with the lookups and the one edit the
// settings and translation files need. Sections and keys are matched without
// regard to case; the first match wins. Lines starting with ';' or '#' are
// comments. An edit changes or adds exactly one line and leaves every other
// line, comment, blank line and the order of the file as they were.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vesk {

class IniText {
 public:
  explicit IniText(const QString& text);

  // The value of `key` in `section`, blanks around it removed.
  [[nodiscard]] std::optional<QString> Value(const QString& section, const QString& key) const;
  [[nodiscard]] bool HasSection(const QString& section) const { return FindSection(section) >= 0; }
  // Replaces the value of `key`, or adds the key at the end of its section, or
  // adds the section at the end of the file. Line breaks inside `value` become
  // blanks, so one value can never turn into further keys or sections.
  void SetValue(const QString& section, const QString& key, const QString& value);
  // Calls `visit` with every key line, in file order, with the section it is in
  // (as written in the file); keys before any section are skipped.
  void ForEachEntry(
      const std::function<void(const QString& section, const QString& key, const QString& value)>& visit) const;
  // The lines joined again with the line end the file used (LF for a new file).
  [[nodiscard]] QString ToText() const;

 private:
  [[nodiscard]] int FindSection(const QString& section) const;
  [[nodiscard]] int SectionEnd(int header) const;
  [[nodiscard]] int FindKey(int header, const QString& key) const;

  QStringList lines_;
  QString lineEnd_;
};

}  // namespace vesk
