#pragma once
// The program's numbered messages: line N of the current language's message
// file (<language>.lng in the program folder), loaded whole at start and after
// each change of language.

#include <QString>
#include <QStringList>

namespace vesk {

class MessageList {
 public:
  // The program uses messages 0 to 168. Every message file ever shipped held
  // messages 0 to 157: one with fewer lines is damaged (emptied or cut
  // short); one with more but not all was laid down by an older version, and
  // the built-in messages supply the lines it lacks.
  static constexpr int kMessagesUsed = 169;
  static constexpr int kMessagesEverShipped = 158;

  // Replaces the list with the lines of `path` (UTF-8). False when the file
  // cannot be read; the list is then left as it was.
  [[nodiscard]] bool LoadFile(const QString& path);
  // As LoadFile, but a file that cannot be read raises std::runtime_error
  // naming it (the file error that stops a start or a change of language).
  // A damaged file is replaced by the messages the program is built with:
  // those of its language when the program carries them, else the French
  // ones; ReplacedFile() then names it.
  void Load(const QString& path);
  // The damaged file whose place the built-in messages took at the last
  // successful Load; empty when the list holds its file's own lines.
  const QString& ReplacedFile() const { return replacedFile_; }
  // Line `index`; an index beyond the end raises std::out_of_range with the
  // list-index error text.
  QString GetMessageText(unsigned char index) const;
  int Count() const { return static_cast<int>(lines_.size()); }

 private:
  QStringList lines_;
  QString replacedFile_;
};

}  // namespace vesk
