#include "app/MessageList.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>
#include <string>

#include "app/ProgramFiles.h"
#include "app/TextFile.h"

namespace vesk {
namespace {

// The built-in message file that stands in for a damaged one of `language`.
QString BuiltInMessageFile(const QString& language) {
  const QString own = QLatin1String(kBuiltInLanguageFolder) + language + QLatin1String(kMessageFileSuffix);
  if (!language.isEmpty() && QFileInfo::exists(own)) return own;
  return QLatin1String(kBuiltInLanguageFolder) + QString::fromUtf8(kBuiltInLanguage) +
         QLatin1String(kMessageFileSuffix);
}

}  // namespace

bool MessageList::LoadFile(const QString& path) {
  const auto text = ReadTextFile(path);
  if (!text) return false;
  lines_ = SplitLines(*text);
  return true;
}

void MessageList::Load(const QString& path) {
  if (!LoadFile(path)) {
    throw std::runtime_error("Cannot open file \"" + QDir::toNativeSeparators(path).toStdString() + "\"");
  }
  replacedFile_.clear();
  if (lines_.size() >= kMessagesUsed) return;
  const QStringList own = lines_;
  if (!LoadFile(BuiltInMessageFile(QFileInfo(path).completeBaseName()))) {
    lines_ = own;
    return;
  }
  if (own.size() < kMessagesEverShipped) {
    replacedFile_ = path;
    return;
  }
  // A file laid down by an older version: its own lines, then the messages added since.
  for (qsizetype i = 0; i < own.size() && i < lines_.size(); ++i) lines_[i] = own[i];
}

QString MessageList::GetMessageText(unsigned char index) const {
  if (index >= lines_.size()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return lines_[index];
}

}  // namespace vesk
