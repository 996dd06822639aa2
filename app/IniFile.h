#pragma once
// The settings file (Vesk.ini): a plain UTF-8 ini file a person can edit.
// Every call opens the file by path, reads or writes its one key and lets go:
// nothing is held open or cached, so a value written by one window is seen by
// the next read anywhere. Nothing is ever deleted from the file.

#include <QString>
#include <functional>
#include <memory>

namespace vesk {

class IniText;
class IniWriteBatch;

class IniFile {
 public:
  explicit IniFile(QString path);

  const QString& Path() const { return path_; }

  // A missing file, section or key gives the default; strings come back cut to
  // 2047 characters; integers and booleans that do not read give the default;
  // reals use the locale's decimal separator.
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
  double ReadFloat(const QString& section, const QString& key, double defaultValue) const;
  // Whether the file holds a header line for `section`, keys or not.
  bool HasSection(const QString& section) const;

  // Every other line of the file stays as it was; booleans are written as "1"
  // and "0". Line breaks in a value are written as blanks, so a value can never
  // become further keys. A write that fails is silent.
  void WriteString(const QString& section, const QString& key, const QString& value) const;
  void WriteInteger(const QString& section, const QString& key, int value) const;
  void WriteBool(const QString& section, const QString& key, bool value) const;
  void WriteFloat(const QString& section, const QString& key, double value) const;

 private:
  // One write as a batch of its own: the file is rewritten at once.
  void WriteOnce(const std::function<void(IniWriteBatch&)>& write) const;

  QString path_;
};

// Several writes to the settings file that reach it in one rewrite, for an
// operation that stores many keys at once (a page of the options window).
// The file is read when the batch starts and written by Commit(); keep a
// batch only for the length of that one operation.
class IniWriteBatch {
 public:
  explicit IniWriteBatch(const IniFile& ini);
  ~IniWriteBatch();

  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);
  void WriteFloat(const QString& section, const QString& key, double value);
  // Writes the file; a failed write is silent, like every settings write.
  void Commit();

 private:
  QString path_;
  bool readable_;
  std::unique_ptr<IniText> text_;
};

}  // namespace vesk
